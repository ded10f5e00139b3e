// The writer's prelude: every reserved name, each bound once to a node of
// the kind its list expects, in checked form; the required part alone; and
// names left out on request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tierwriter.h"

namespace {

using testing::HasSubstr;

// Reserved name -> configuration opcode, from the disassembly.
std::multimap<std::string, std::string> Bindings(const std::string& text) {
  // Assembly and disassembly failures are reported with EXPECT, so the test keeps going and the
  // map may come back empty.
  std::string bytes, error, listing;
  EXPECT_TRUE(TierWriter_Assemble(text, bytes, error)) << error;
  EXPECT_TRUE(TierWriter_Disassemble(bytes, listing, error)) << error;
  std::multimap<std::string, std::string> bound;
  // Only configuration lines of the listing match. The quoted name becomes the key and the opcode
  // the value. The map is a multimap, so a name bound twice, such as "Application" as holder and
  // column, keeps both entries.
  std::regex configuration(R"re(^n\d+: (CONFIGURATION_\w+) n\d+ "([^"]*)"$)re");
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, configuration)) bound.emplace(m[2], m[1]);
  }
  return bound;
}

TEST(PreludeTest, DeclaresEveryReservedNameOnce) {
  // "optional" asks for the optional names as well as the required ones.
  auto bound = Bindings("prelude optional\n");
  std::map<std::string, int> kinds;
  for (const auto& [name, opcode] : bound) kinds[opcode]++;
  EXPECT_EQ(kinds["CONFIGURATION_HOLDER"], 10);
  EXPECT_EQ(kinds["CONFIGURATION_COLUMN"], 162);
  EXPECT_EQ(kinds["CONFIGURATION_BAG"], 4);
  EXPECT_EQ(kinds["CONFIGURATION_METHOD"], 41);
  std::set<std::pair<std::string, std::string>> unique(bound.begin(), bound.end());
  // The kind counts add up to 10 + 162 + 4 + 41 = 217. With 217 distinct (name, opcode) pairs, no
  // name is bound twice to the same kind.
  EXPECT_EQ(unique.size(), 217u);
  // These sample names span the holders, columns and methods of several groups, and each must be
  // bound exactly once.
  for (const char* name : {"Tier", "main", "Application_Idle", "Control_InsertRemove", "Row_Children",
                           "Image", "Pane_OverlayType", "Window_RightStatus", "Menu_Consume"})
    EXPECT_EQ(bound.count(name), 1u) << name;
}

TEST(PreludeTest, TheRequiredPartAndNamesLeftOut) {
  auto required = Bindings("prelude\n");
  std::set<std::string> names;
  for (const auto& [name, opcode] : required) names.insert(name);
  std::set<std::string> expected = {
      "Application", "Connectivity", "Pane", "Tier", "Connectivity_Address", "Connectivity_Port",
      "Application_Picturing", "Application_PrintRoot", "Application_Connectivity", "Application_Importing",
      "Application_Exporting", "Application_IdleSteps", "Application_LeftMargin", "Application_RightMargin",
      "Application_TopMargin", "Application_BottomMargin", "main", "Application_Idle",
      // The drawing toolkit's: every pane and colour name but "Pane_ImagePart".
      "RGB", "RGB_Red", "RGB_Green", "RGB_Blue", "Pane_Foreground", "Pane_Background", "Pane_Style",
      "Pane_InputEnabled", "Pane_WidgetType", "Pane_IndirectContent", "Pane_TextContent", "Pane_XOffset",
      "Pane_YOffset", "Pane_ColumnSpace", "Pane_RowSpace", "Pane_Line", "Pane_ColumnCount", "Pane_RowCount",
      "Pane_Width", "Pane_Height", "Pane_XPos", "Pane_YPos", "Pane_Thickness", "Pane_OverlayType",
      "Pane_PointCount", "Pane_XPos2", "Pane_YPos2", "Pane_Cell", "Pane_Cell2", "Pane_File",
      "Pane_ConsumeMouse", "Pane_ConsumeMouse2",
      // The item model's: the rows and display values it uses in every run.
      "Variant", "Row", "Variant_Type", "Variant_String", "Variant_Natural", "Variant_Bool", "Variant_Number",
      "Row_ValueAtFor", "Row_DisplayAtFor", "Row_ChildrenCount", "Row_ChildAt", "Row_SortKeyFor",
      "Row_Expanded", "Row_Selected", "Row_Draggable", "Row_CanDropSelectionBefore", "Row_Select",
      "Row_DropSelectionBefore", "Row_SetExpanded", "Row_MakeCurrent",
      // The menus': every menu name but "Menu_DontCommit".
      "Menu", "Menu_ItemCount", "Menu_ItemAt", "Menu_Separator", "Menu_Text", "Menu_Visible", "Menu_ToolTip",
      "Menu_Help", "Menu_Enabled", "Menu_IsDefault", "Menu_Checked", "Menu_Shortcut", "Menu_File",
      "Menu_Submenu", "Menu_Consume",
      // The controls': the holders they refer to, and every name but the
      // optional ones.
      "Window", "Control", "Control_XMinSize", "Control_YMinSize", "Control_XWeight",
      "Control_YWeight", "Control_Content", "Control_Content2", "Control_Label", "Control_Help",
      "Control_ToolTip", "Control_Enabled", "Control_Focusable", "Control_CustomTab", "Control_IsDefault",
      "Control_Type", "Control_Flags", "Control_Style", "Control_Shortcut", "Control_Count",
      "Control_Count2", "Control_Active", "Control_CollapsibleAt", "Control_IsHolidayAt",
      "Control_MultiLineAt", "Control_SizeHintAt", "Control_HelpAt", "Control_LabelAt",
      "Control_ContentAt", "Control_PopUpEditorAt", "Control_ContentAt2", "Control_Header",
      "Control_Empty", "Control_RowAt", "Control_CanDropSelectionBefore", "Control_PositionAt",
      "Control_CanReorderColumns", "Control_Menu", "Control_ShowHorizontalGrid",
      "Control_ShowVerticalGrid", "Control_CurrentRow", "Control_CurrentColumn", "Control_XOffset",
      "Control_YOffset", "Control_CanToggleAt", "Control_CanEditAt", "Control_ConsumesEnter",
      "Control_IsSortKeyDescending", "Control_SortKeyFor", "Control_Selectable", "Control_Master",
      "Control_ScrollBarPolicy", "Control_Value", "Control_MaxColumns", "Control_MaxRows",
      "Control_Consume", "Control_SplitterMoved", "Control_ActiveChanged", "Control_DropSelectionBefore",
      "Control_MovedAt", "Control_XOffsetChanged", "Control_YOffsetChanged", "Control_ToggleAt",
      "Control_ClearCurrent", "Control_MakeCurrent", "Control_Select", "Control_ClearValue",
      "Control_ChangeValue", "Control_ChangeText",
      // The windows': every name but the optional ones.
      "Window_Flags", "Window_IdleSteps", "Window_CloseAll", "Window_Hidden", "Window_Title", "Window_Text",
      "Window_InformativeText", "Window_Content", "Window_Icon", "Window_CloseMessage", "Window_MenuBar",
      "Window_ToolBar", "Window_ContextMenu", "Window_BigToolBar", "Window_LeftStatus", "Window_RightStatus",
      "Window_Modified", "Window_Maximum", "Window_Value", "Window_CloseRequested", "Window_Idle"};
  // The set is compared whole, so an extra required name fails the test just as a missing one
  // does.
  EXPECT_EQ(names, expected);
  // The name set cannot show duplicates, so this checks that "Application" is bound twice, once as
  // the holder and once as the column.
  EXPECT_EQ(required.count("Application"), 2u);  // the holder and the column

  // The program goes on with the prelude's labels.
  auto without = Bindings("prelude without \"main\" \"Application\"\nbind \"main\" (NULL_METHOD app)\n");
  EXPECT_EQ(without.count("Application"), 0u);
  EXPECT_EQ(without.count("main"), 1u);
  EXPECT_EQ(without.count("Tier"), 1u);
}

TEST(PreludeTest, RefusesWhatItDoesNotKnow) {
  std::string bytes, error;
  // Each text must fail: an unknown word, "without" with no names, an unquoted name, a repeated
  // "optional", and a second prelude.
  for (const char* text : {"prelude everything\n", "prelude without\n", "prelude without main\n",
                           "prelude optional optional\n", "prelude\nprelude\n"}) {
    EXPECT_FALSE(TierWriter_Assemble(text, bytes, error)) << text;
  }
  // The duplicate prelude is assembled again on its own, so the message check does not depend on
  // which text the loop ran last.
  EXPECT_FALSE(TierWriter_Assemble("prelude\nprelude\n", bytes, error));
  EXPECT_THAT(error, HasSubstr("defined twice"));
}

}  // namespace
