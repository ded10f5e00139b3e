// The smallest program that launches and idles: every object set-up
// requires (the item model's rows and display values, the menus and the
// controls' names among them), "main" and the idle method doing nothing,
// and the application record the one record of a global holder. For tests
// and benchmarks.
#pragma once

// The pane and colour objects the toolkit requires, in a program whose
// labels pane, natural and string exist.
#define TIERWRITER_PANE_NODES                                    \
  "rgb: FREE_HOLDER \"RGB\"\n"                                   \
  "bind \"RGB\" rgb\n"                                           \
  "pane_index: BUILD_HOLDER pane natural\n"                      \
  "pane_pair: BUILD_HOLDER natural natural\n"                    \
  "pane_index2: BUILD_HOLDER pane pane_pair\n"                   \
  "pane_point: BUILD_HOLDER string pane_pair\n"                  \
  "pane_mouse: BUILD_HOLDER pane pane_point\n"                   \
  "bind \"RGB_Red\" (NULL_COLUMN rgb natural)\n"                 \
  "bind \"RGB_Green\" (NULL_COLUMN rgb natural)\n"               \
  "bind \"RGB_Blue\" (NULL_COLUMN rgb natural)\n"                \
  "bind \"Pane_Foreground\" (NULL_COLUMN pane rgb)\n"            \
  "bind \"Pane_Background\" (NULL_COLUMN pane rgb)\n"            \
  "bind \"Pane_Style\" (NULL_COLUMN pane string)\n"              \
  "bind \"Pane_InputEnabled\" (NULL_COLUMN pane natural)\n"      \
  "bind \"Pane_WidgetType\" (NULL_COLUMN pane natural)\n"        \
  "bind \"Pane_IndirectContent\" (NULL_COLUMN pane pane)\n"      \
  "bind \"Pane_TextContent\" (NULL_COLUMN pane string)\n"        \
  "bind \"Pane_XOffset\" (NULL_COLUMN pane natural)\n"           \
  "bind \"Pane_YOffset\" (NULL_COLUMN pane natural)\n"           \
  "bind \"Pane_ColumnSpace\" (NULL_COLUMN pane natural)\n"       \
  "bind \"Pane_RowSpace\" (NULL_COLUMN pane natural)\n"          \
  "bind \"Pane_Line\" (NULL_COLUMN pane natural)\n"              \
  "bind \"Pane_ColumnCount\" (NULL_COLUMN pane natural)\n"       \
  "bind \"Pane_RowCount\" (NULL_COLUMN pane natural)\n"          \
  "bind \"Pane_Width\" (NULL_COLUMN pane_index natural)\n"       \
  "bind \"Pane_Height\" (NULL_COLUMN pane_index natural)\n"      \
  "bind \"Pane_XPos\" (NULL_COLUMN pane_index natural)\n"        \
  "bind \"Pane_YPos\" (NULL_COLUMN pane_index natural)\n"        \
  "bind \"Pane_Thickness\" (NULL_COLUMN pane_index natural)\n"   \
  "bind \"Pane_OverlayType\" (NULL_COLUMN pane_index natural)\n" \
  "bind \"Pane_PointCount\" (NULL_COLUMN pane_index natural)\n"  \
  "bind \"Pane_XPos2\" (NULL_COLUMN pane_index2 natural)\n"      \
  "bind \"Pane_YPos2\" (NULL_COLUMN pane_index2 natural)\n"      \
  "bind \"Pane_Cell\" (NULL_COLUMN pane_index2 pane)\n"          \
  "bind \"Pane_Cell2\" (NULL_COLUMN pane_index pane)\n"          \
  "bind \"Pane_File\" (NULL_COLUMN pane string)\n"               \
  "bind \"Pane_ConsumeMouse\" (NULL_METHOD pane_mouse)\n"        \
  "bind \"Pane_ConsumeMouse2\" (NULL_METHOD pane_mouse)\n"

// The whole program text that the writer assembles, one definition per line: `label: KIND
// operands` names a node, `bind "Name" node` exposes it, and parenthesised nodes stand inline.
// Adjacent string literals splice TIERWRITER_PANE_NODES in after pane, natural and string are
// labelled, which that block needs. Its closing "\n" starts the next bind on a fresh line. Being
// `inline`, the array has one shared definition across every file that includes the header. "main"
// and "Application_Idle" are NULL_METHOD, so the program idles doing nothing, and
// "Application_IdleSteps" is fixed at 1.
inline const char TIERWRITER_LAUNCHER[] = R"(version 13
tier "Main"
global: GLOBAL_HOLDER
bool: BOOL_HOLDER
natural: NATURAL_HOLDER
string: STRING_HOLDER
app: GLOBAL_HOLDER
connectivity: FREE_HOLDER "Connectivity"
pane: FREE_HOLDER "Pane"
bind "Application" app
bind "Connectivity" connectivity
bind "Pane" pane
app_natural: BUILD_HOLDER app natural
variant: FREE_HOLDER "Variant"
row: FREE_HOLDER "Row"
variant_number: NUMBER_HOLDER
bind "Variant" variant
bind "Row" row
row_natural: BUILD_HOLDER row natural
row_natural_natural: BUILD_HOLDER row_natural natural
natural_natural: BUILD_HOLDER natural natural
row_natural_size: BUILD_HOLDER row_natural natural_natural
row_row: BUILD_HOLDER row row
row_bool: BUILD_HOLDER row bool
row_natural_natural_natural: BUILD_HOLDER row_natural_natural natural
bind "Variant_Type" (NULL_COLUMN variant natural)
bind "Variant_String" (NULL_COLUMN variant string)
bind "Variant_Natural" (NULL_COLUMN variant natural)
bind "Variant_Bool" (NULL_COLUMN variant bool)
bind "Variant_Number" (NULL_COLUMN variant variant_number)
bind "Row_ValueAtFor" (NULL_COLUMN row_natural_natural variant)
bind "Row_DisplayAtFor" (NULL_COLUMN row_natural_size pane)
bind "Row_ChildrenCount" (NULL_COLUMN row natural)
bind "Row_ChildAt" (NULL_COLUMN row_natural row)
bind "Row_SortKeyFor" (NULL_COLUMN row_row row)
bind "Row_Expanded" (NULL_COLUMN row bool)
bind "Row_Selected" (NULL_COLUMN row bool)
bind "Row_Draggable" (NULL_COLUMN row bool)
bind "Row_CanDropSelectionBefore" (NULL_COLUMN row_natural bool)
bind "Row_Select" (NULL_METHOD row_natural_natural_natural)
bind "Row_DropSelectionBefore" (NULL_METHOD row_natural)
bind "Row_SetExpanded" (NULL_METHOD row_bool)
bind "Row_MakeCurrent" (NULL_METHOD row_natural_natural)
menu: FREE_HOLDER "Menu"
bind "Menu" menu
menu_natural: BUILD_HOLDER menu natural
bind "Menu_ItemCount" (NULL_COLUMN menu natural)
bind "Menu_ItemAt" (NULL_COLUMN menu_natural menu)
bind "Menu_Separator" (NULL_COLUMN menu bool)
bind "Menu_Text" (NULL_COLUMN menu string)
bind "Menu_Visible" (NULL_COLUMN menu bool)
bind "Menu_ToolTip" (NULL_COLUMN menu string)
bind "Menu_Help" (NULL_COLUMN menu string)
bind "Menu_Enabled" (NULL_COLUMN menu bool)
bind "Menu_IsDefault" (NULL_COLUMN menu bool)
bind "Menu_Checked" (NULL_COLUMN menu bool)
bind "Menu_Shortcut" (NULL_COLUMN menu string)
bind "Menu_File" (NULL_COLUMN menu string)
bind "Menu_Submenu" (NULL_COLUMN menu bool)
bind "Menu_Consume" (NULL_METHOD menu)
window: FREE_HOLDER "Window"
control: FREE_HOLDER "Control"
bind "Window" window
bind "Control" control
control_natural: BUILD_HOLDER control natural
control_natural_natural: BUILD_HOLDER control_natural natural
control_natural_natural_natural: BUILD_HOLDER control_natural_natural natural
control_string: BUILD_HOLDER control string
control_natural_string: BUILD_HOLDER control_natural string
control_natural2: BUILD_HOLDER control natural_natural
control_row: BUILD_HOLDER control row
bind "Control_XMinSize" (NULL_COLUMN control natural)
bind "Control_YMinSize" (NULL_COLUMN control natural)
bind "Control_XWeight" (NULL_COLUMN control natural)
bind "Control_YWeight" (NULL_COLUMN control natural)
bind "Control_Content" (NULL_COLUMN control pane)
bind "Control_Content2" (NULL_COLUMN control control)
bind "Control_Label" (NULL_COLUMN control string)
bind "Control_Help" (NULL_COLUMN control string)
bind "Control_ToolTip" (NULL_COLUMN control string)
bind "Control_Enabled" (NULL_COLUMN control bool)
bind "Control_Focusable" (NULL_COLUMN control bool)
bind "Control_CustomTab" (NULL_COLUMN control bool)
bind "Control_IsDefault" (NULL_COLUMN control bool)
bind "Control_Type" (NULL_COLUMN control natural)
bind "Control_Flags" (NULL_COLUMN control natural)
bind "Control_Style" (NULL_COLUMN control string)
bind "Control_Shortcut" (NULL_COLUMN control string)
bind "Control_Count" (NULL_COLUMN control natural)
bind "Control_Count2" (NULL_COLUMN control natural)
bind "Control_Active" (NULL_COLUMN control natural)
bind "Control_CollapsibleAt" (NULL_COLUMN control_natural bool)
bind "Control_IsHolidayAt" (NULL_COLUMN control_natural bool)
bind "Control_MultiLineAt" (NULL_COLUMN control_natural bool)
bind "Control_SizeHintAt" (NULL_COLUMN control_natural natural)
bind "Control_HelpAt" (NULL_COLUMN control_natural string)
bind "Control_LabelAt" (NULL_COLUMN control_natural string)
bind "Control_ContentAt" (NULL_COLUMN control_natural control)
bind "Control_PopUpEditorAt" (NULL_COLUMN control_natural window)
bind "Control_ContentAt2" (NULL_COLUMN control_natural2 control)
bind "Control_Header" (NULL_COLUMN control row)
bind "Control_Empty" (NULL_COLUMN control row)
bind "Control_RowAt" (NULL_COLUMN control_natural row)
bind "Control_CanDropSelectionBefore" (NULL_COLUMN control_natural bool)
bind "Control_PositionAt" (NULL_COLUMN control_natural natural)
bind "Control_CanReorderColumns" (NULL_COLUMN control bool)
bind "Control_Menu" (NULL_COLUMN control_natural menu)
bind "Control_ShowHorizontalGrid" (NULL_COLUMN control bool)
bind "Control_ShowVerticalGrid" (NULL_COLUMN control bool)
bind "Control_CurrentRow" (NULL_COLUMN control row)
bind "Control_CurrentColumn" (NULL_COLUMN control natural)
bind "Control_XOffset" (NULL_COLUMN control natural)
bind "Control_YOffset" (NULL_COLUMN control natural)
bind "Control_CanToggleAt" (NULL_COLUMN control_natural bool)
bind "Control_CanEditAt" (NULL_COLUMN control_natural bool)
bind "Control_ConsumesEnter" (NULL_COLUMN control bool)
bind "Control_IsSortKeyDescending" (NULL_COLUMN control bool)
bind "Control_SortKeyFor" (NULL_COLUMN control_row row)
bind "Control_Selectable" (NULL_COLUMN control bool)
bind "Control_Master" (NULL_COLUMN control control)
bind "Control_ScrollBarPolicy" (NULL_COLUMN control natural)
bind "Control_Value" (NULL_COLUMN control variant)
bind "Control_MaxColumns" (NULL_COLUMN control natural)
bind "Control_MaxRows" (NULL_COLUMN control natural)
bind "Control_Consume" (NULL_METHOD control_string)
bind "Control_SplitterMoved" (NULL_METHOD control_natural_natural)
bind "Control_ActiveChanged" (NULL_METHOD control_natural)
bind "Control_DropSelectionBefore" (NULL_METHOD control_natural)
bind "Control_MovedAt" (NULL_METHOD control_natural_natural)
bind "Control_XOffsetChanged" (NULL_METHOD control_natural)
bind "Control_YOffsetChanged" (NULL_METHOD control_natural)
bind "Control_ToggleAt" (NULL_METHOD control_natural)
bind "Control_ClearCurrent" (NULL_METHOD control)
bind "Control_MakeCurrent" (NULL_METHOD control_natural_natural)
bind "Control_Select" (NULL_METHOD control_natural_natural_natural)
bind "Control_ClearValue" (NULL_METHOD control)
bind "Control_ChangeValue" (NULL_METHOD control_natural)
bind "Control_ChangeText" (NULL_METHOD control_natural_string)
window_string: BUILD_HOLDER window string
window_natural: BUILD_HOLDER window natural
bind "Window_Flags" (NULL_COLUMN window natural)
bind "Window_IdleSteps" (NULL_COLUMN window natural)
bind "Window_CloseAll" (NULL_COLUMN window bool)
bind "Window_Hidden" (NULL_COLUMN window bool)
bind "Window_Title" (NULL_COLUMN window string)
bind "Window_Text" (NULL_COLUMN window string)
bind "Window_InformativeText" (NULL_COLUMN window string)
bind "Window_Content" (NULL_COLUMN window control)
bind "Window_Icon" (NULL_COLUMN window string)
bind "Window_CloseMessage" (NULL_COLUMN window window)
bind "Window_MenuBar" (NULL_COLUMN window menu)
bind "Window_ToolBar" (NULL_COLUMN window menu)
bind "Window_ContextMenu" (NULL_COLUMN window menu)
bind "Window_BigToolBar" (NULL_COLUMN window bool)
bind "Window_LeftStatus" (NULL_COLUMN window control)
bind "Window_RightStatus" (NULL_COLUMN window control)
bind "Window_Modified" (NULL_COLUMN window bool)
bind "Window_Maximum" (NULL_COLUMN window natural)
bind "Window_Value" (NULL_COLUMN window natural)
bind "Window_CloseRequested" (NULL_METHOD window_string)
bind "Window_Idle" (NULL_METHOD window_natural)
bind "Tier" (CONSTANT_COLUMN_STRING global string "Main")
bind "Application_Picturing" (CONSTANT_COLUMN_BOOL_TRUE app bool)
bind "Application_PrintRoot" (NULL_COLUMN app pane)
bind "Application_Connectivity" (NULL_COLUMN app connectivity)
bind "Application_Importing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_Exporting" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_IdleSteps" (CONSTANT_COLUMN_NATURAL app natural 1)
bind "Application_LeftMargin" (NULL_COLUMN app natural)
bind "Application_RightMargin" (NULL_COLUMN app natural)
bind "Application_TopMargin" (NULL_COLUMN app natural)
bind "Application_BottomMargin" (NULL_COLUMN app natural)
bind "Application" (SINGLETON_COLUMN string app)
)" TIERWRITER_PANE_NODES R"(bind "main" (NULL_METHOD global)
bind "Application_Idle" (NULL_METHOD app_natural)
)";
