// The reserved-name lists and their binding.
#include "main/configra.h"

#include "connect/protocol.h"
#include "main/run.h"
#include "render/control.h"
#include "render/menu.h"
#include "render/model.h"
#include "render/toolkit.h"
#include "render/window.h"

namespace {

// Each row pairs a reserved name with the handle it fills and, when the third entry is not null, a
// binder that Insert calls instead of assigning the handle itself. The four tables share this row
// layout. Each table is searched on its own, so "Application" can name both a holder here and a
// column below without clashing. Row order decides which row Insert finds first and the order in
// which Bound reports the filled handles.
const Configuration_Row<Holder> HOLDERS[] = {
    {"Connectivity", &Protocol_::connectivityholder, nullptr},
    {"Application", &Run::applicationholder, nullptr},
    {"Image", &Run::imageholder, Run::ImageHolder},
    {"RGB", &Toolkit::rgbholder, nullptr},
    {"Pane", &Toolkit::paneholder, nullptr},
    {"Menu", &Menu_holder, Menu::MenuHolder},
    {"Variant", &Model_variantholder, Model::VariantHolder},
    {"Row", &Model_rowholder, Model::RowHolder},
    {"Control", &Control_holder, Control::ControlHolder},
    {"Window", &Window_holder, Window::WindowHolder},
};
// Column rows, searched by InsertColumn. Most rows have no binder and are filled by plain
// assignment. The Pane_Width, Pane_PointCount, Pane_Height, Pane_XPos, Pane_YPos, Pane_Thickness
// and Pane_OverlayType rows instead route the incoming column through Toolkit::WidthHeightColumn,
// together with the handle that row names. For example, InsertColumn("Pane_Height", c) ends up
// calling WidthHeightColumn(c, Toolkit::heightcolumn) and never assigns Toolkit::heightcolumn in
// Insert itself.
const Configuration_Row<Column> COLUMNS[] = {
    {"Tier", &Run::tiercolumn, nullptr},
    {"Connectivity_Address", &Protocol_::addresscolumn, nullptr},
    {"Connectivity_Port", &Protocol_::portcolumn, nullptr},
    {"Application_Picturing", &Run::picturingcolumn, nullptr},
    {"Application_PrintRoot", &Run::printrootcolumn, nullptr},
    {"Application_Connectivity", &Run::connectivitycolumn, nullptr},
    {"Application_Language", &Run::languagecolumn, nullptr},
    {"Application_OverrideCursor", &Run::overridecursorcolumn, nullptr},
    {"Application_SystemTrayMenu", &Run::systemtraymenucolumn, nullptr},
    {"Application_SystemTrayCount", &Run::systemtraycountcolumn, nullptr},
    {"Application_ImageSectionCount", &Run::imagesectioncountcolumn, Run::ImageSectionCountColumn},
    {"Application_ImageSectionContent", &Run::imagesectioncontentcolumn, Run::ImageSectionContentColumn},
    {"Application_Importing", &Run::importingcolumn, nullptr},
    {"Application_Exporting", &Run::exportingcolumn, nullptr},
    {"Application_IdleSteps", &Run::idlestepscolumn, nullptr},
    {"Application_LeftMargin", &Run::leftmargincolumn, nullptr},
    {"Application_RightMargin", &Run::rightmargincolumn, nullptr},
    {"Application_TopMargin", &Run::topmargincolumn, nullptr},
    {"Application_BottomMargin", &Run::bottommargincolumn, nullptr},
    {"Application_ImageSizeLimit", &Run::imagesizelimitcolumn, nullptr},
    {"Application", &Run::applicationcolumn, Run::ApplicationColumn},
    {"RGB_Red", &Toolkit::redcolumn, nullptr},
    {"RGB_Blue", &Toolkit::bluecolumn, nullptr},
    {"RGB_Green", &Toolkit::greencolumn, nullptr},
    {"Pane_Foreground", &Toolkit::foregroundcolumn, nullptr},
    {"Pane_Background", &Toolkit::backgroundcolumn, nullptr},
    {"Pane_Style", &Toolkit::stylecolumn, nullptr},
    {"Pane_InputEnabled", &Toolkit::inputenabledcolumn, nullptr},
    {"Pane_XOffset", &Toolkit::xoffsetcolumn, nullptr},
    {"Pane_YOffset", &Toolkit::yoffsetcolumn, nullptr},
    {"Pane_WidgetType", &Toolkit::widgettypecolumn, nullptr},
    {"Pane_IndirectContent", &Toolkit::indirectcontentcolumn, nullptr},
    {"Pane_TextContent", &Toolkit::textcontentcolumn, nullptr},
    {"Pane_ColumnCount", &Toolkit::columncountcolumn, nullptr},
    {"Pane_RowCount", &Toolkit::rowcountcolumn, nullptr},
    {"Pane_Width", &Toolkit::widthcolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::widthcolumn); }},
    {"Pane_PointCount", &Toolkit::pointcountcolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::pointcountcolumn); }},
    {"Pane_Height", &Toolkit::heightcolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::heightcolumn); }},
    {"Pane_ColumnSpace", &Toolkit::columnspacecolumn, nullptr},
    {"Pane_RowSpace", &Toolkit::rowspacecolumn, nullptr},
    {"Pane_Line", &Toolkit::linecolumn, nullptr},
    {"Pane_Cell", &Toolkit::cellcolumn, nullptr},
    {"Pane_File", &Toolkit::filecolumn, nullptr},
    {"Pane_ImagePart", &Toolkit::imagepartcolumn, nullptr},
    {"Pane_XPos", &Toolkit::xposcolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::xposcolumn); }},
    {"Pane_YPos", &Toolkit::yposcolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::yposcolumn); }},
    {"Pane_Thickness", &Toolkit::thicknesscolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::thicknesscolumn); }},
    {"Pane_OverlayType", &Toolkit::overlaytypecolumn,
     [](Re<Column> c) { Toolkit::WidthHeightColumn(c, Toolkit::overlaytypecolumn); }},
    {"Pane_Cell2", &Toolkit::cell2column, nullptr},
    {"Pane_XPos2", &Toolkit::xpos2column, nullptr},
    {"Pane_YPos2", &Toolkit::ypos2column, nullptr},
    {"Menu_ItemCount", &Menu_itemcountcolumn, Menu::ItemCountColumn},
    {"Menu_ItemAt", &Menu_itematcolumn, Menu::ItemAtColumn},
    {"Menu_Visible", &Menu_visiblecolumn, Menu::VisibleColumn},
    {"Menu_Text", &Menu_textcolumn, Menu::TextColumn},
    {"Menu_Separator", &Menu_separatorcolumn, Menu::SeparatorColumn},
    {"Menu_DontCommit", &Menu_dontcommitcolumn, Menu::DontCommitColumn},
    {"Menu_ToolTip", &Menu_tooltipcolumn, Menu::TooltipColumn},
    {"Menu_Help", &Menu_helpcolumn, Menu::HelpColumn},
    {"Menu_Enabled", &Menu_enabledcolumn, Menu::EnabledColumn},
    {"Menu_IsDefault", &Menu_defaultcolumn, Menu::DefaultColumn},
    {"Menu_Checked", &Menu_checkedcolumn, Menu::CheckedColumn},
    {"Menu_Shortcut", &Menu_shortcutcolumn, Menu::ShortcutColumn},
    {"Menu_File", &Menu_iconcolumn, Menu::IconColumn},
    {"Menu_Submenu", &Menu_hassubmenucolumn, Menu::HasSubmenuColumn},
    {"Variant_Type", &Model_typecolumn, Model::TypeColumn},
    {"Variant_String", &Model_stringcolumn, Model::StringColumn},
    {"Variant_Natural", &Model_naturalcolumn, Model::NaturalColumn},
    {"Variant_Bool", &Model_boolcolumn, Model::BoolColumn},
    {"Variant_Number", &Model_numbercolumn, Model::NumberColumn},
    {"Row_ValueAtFor", &Model_valueatforcolumn, Model::ValueAtForColumn},
    {"Row_ChildrenCount", &Model_childrencountcolumn, Model::ChildrenCountColumn},
    {"Row_ChildAt", &Model_childatcolumn, Model::ChildAtColumn},
    {"Row_Selected", &Model_selectedcolumn, Model::SelectedColumn},
    {"Row_Draggable", &Model_draggablecolumn, Model::DraggableColumn},
    {"Row_CanDropSelectionBefore", &Model_candropselectionbeforecolumn, Model::CanDropSelectionBeforeColumn},
    {"Row_CanDropBefore", &Model_candropbeforecolumn, Model::CanDropBeforeColumn},
    {"Row_DisplayAtFor", &Model_displayatforcolumn, Model::DisplayAtForColumn},
    {"Row_Expanded", &Model_expandedcolumn, Model::ExpandedColumn},
    {"Row_SortKeyFor", &Model_sortkeyforcolumn, Model::SortKeyForColumn},
    {"Row_Parent", &Model_parentcolumn, Model::ParentColumn},
    {"Control_IsHolidayAt", &Control_isholidayatcolumn, Control::IsHolidayAtColumn},
    {"Control_MultiLineAt", &Control_multilineatcolumn, Control::MultiLineAtColumn},
    {"Control_IsSortKeyDescending", &Control_issortkeydescendingcolumn, Control::IsSortKeyDescendingColumn},
    {"Control_SortKeyFor", &Control_sortkeyforcolumn, Control::SortKeyForColumn},
    {"Control_Selectable", &Control_selectablecolumn, Control::SelectableColumn},
    {"Control_Master", &Control_mastercolumn, Control::MasterColumn},
    {"Control_ScrollBarPolicy", &Control_scrollbarpolicycolumn, Control::ScrollBarPolicyColumn},
    {"Control_Value", &Control_valuecolumn, Control::ValueColumn},
    {"Control_MaxColumns", &Control_maxcolumnscolumn, Control::MaxColumnsColumn},
    {"Control_MaxRows", &Control_maxrowscolumn, Control::MaxRowsColumn},
    {"Control_XMinSize", &Control_xminsizecolumn, Control::XMinSizeColumn},
    {"Control_YMinSize", &Control_yminsizecolumn, Control::YMinSizeColumn},
    {"Control_XWeight", &Control_xweightcolumn, Control::XWeightColumn},
    {"Control_YWeight", &Control_yweightcolumn, Control::YWeightColumn},
    {"Control_Content", &Control_contentcolumn, Control::ContentColumn},
    {"Control_Content2", &Control_content2column, Control::Content2Column},
    {"Control_Label", &Control_labelcolumn, Control::LabelColumn},
    {"Control_Help", &Control_helpcolumn, Control::HelpColumn},
    {"Control_ToolTip", &Control_tooltipcolumn, Control::ToolTipColumn},
    {"Control_Enabled", &Control_enabledcolumn, Control::EnabledColumn},
    {"Control_Focusable", &Control_focusablecolumn, Control::FocusableColumn},
    {"Control_CustomTab", &Control_customtabcolumn, Control::CustomTabColumn},
    {"Control_IsDefault", &Control_isdefaultcolumn, Control::IsDefaultColumn},
    {"Control_Type", &Control_typecolumn, Control::TypeColumn},
    {"Control_Flags", &Control_flagscolumn, Control::FlagsColumn},
    {"Control_Shortcut", &Control_shortcutcolumn, Control::ShortcutColumn},
    {"Control_Icon", &Control_iconcolumn, Control::IconColumn},
    {"Control_Count", &Control_countcolumn, Control::CountColumn},
    {"Control_Count2", &Control_count2column, Control::Count2Column},
    {"Control_Active", &Control_activecolumn, Control::ActiveColumn},
    {"Control_CollapsibleAt", &Control_collapsibleatcolumn, Control::CollapsibleAtColumn},
    {"Control_SizeHintAt", &Control_sizehintatcolumn, Control::SizeHintAtColumn},
    {"Control_LabelAt", &Control_labelatcolumn, Control::LabelAtColumn},
    {"Control_HelpAt", &Control_helpatcolumn, Control::HelpAtColumn},
    {"Control_ValueAt", &Control_valueatcolumn, Control::ValueAtColumn},
    {"Control_ContentAt", &Control_contentatcolumn, Control::ContentAtColumn},
    {"Control_PopUpEditorAt", &Control_popupeditoratcolumn, Control::PopUpEditorAtColumn},
    {"Control_ContentAt2", &Control_contentat2column, Control::ContentAt2Column},
    {"Control_Header", &Control_headercolumn, Control::HeaderColumn},
    {"Control_Empty", &Control_emptycolumn, Control::EmptyColumn},
    {"Control_RowAt", &Control_rowatcolumn, Control::RowAtColumn},
    {"Control_CanDropSelectionBefore", &Control_candropselectionbeforecolumn,
     Control::CanDropSelectionBeforeColumn},
    {"Control_CanDropBefore", &Control_candropbeforecolumn, Control::CanDropBeforeColumn},
    {"Control_PositionAt", &Control_positionatcolumn, Control::PositionAtColumn},
    {"Control_CanReorderColumns", &Control_canreordercolumnscolumn, Control::CanReorderColumnsColumn},
    {"Control_Menu", &Control_menucolumn, Control::MenuColumn},
    {"Control_ShowHorizontalGrid", &Control_showhorizontalgridcolumn, Control::ShowHorizontalGridColumn},
    {"Control_ShowVerticalGrid", &Control_showverticalgridcolumn, Control::ShowVerticalGridColumn},
    {"Control_CurrentRow", &Control_currentrowcolumn, Control::CurrentRowColumn},
    {"Control_CurrentColumn", &Control_currentcolumncolumn, Control::CurrentColumnColumn},
    {"Control_XOffset", &Control_xoffsetcolumn, Control::XOffsetColumn},
    {"Control_YOffset", &Control_yoffsetcolumn, Control::YOffsetColumn},
    {"Control_CanToggleAt", &Control_cantoggleatcolumn, Control::CanToggleAtColumn},
    {"Control_CanEditAt", &Control_caneditatcolumn, Control::CanEditAtColumn},
    {"Control_ConsumesEnter", &Control_consumesentercolumn, Control::ConsumesEnterColumn},
    {"Control_ConsumesEscape", &Control_consumesescapecolumn, Control::ConsumesEscapeColumn},
    {"Control_Style", &Control_stylecolumn, Control::StyleColumn},
    {"Control_Font", &Control_fontcolumn, Control::FontColumn},
    {"Window_Flags", &Window_flagscolumn, Window::FlagsColumn},
    {"Window_IdleSteps", &Window_idlestepscolumn, Window::IdleStepsColumn},
    {"Window_CloseAll", &Window_closeallcolumn, Window::CloseAllColumn},
    {"Window_Hidden", &Window_hiddencolumn, Window::HiddenColumn},
    {"Window_Title", &Window_titlecolumn, Window::TitleColumn},
    {"Window_Text", &Window_textcolumn, Window::TextColumn},
    {"Window_InformativeText", &Window_informativetextcolumn, Window::InformativeTextColumn},
    {"Window_DetailedText", &Window_detailedtextcolumn, Window::DetailedTextColumn},
    {"Window_ButtonText", &Window_buttontextcolumn, Window::ButtonTextColumn},
    {"Window_Style", &Window_stylecolumn, Window::StyleColumn},
    {"Window_Content", &Window_contentcolumn, Window::ContentColumn},
    {"Window_Icon", &Window_iconcolumn, Window::IconColumn},
    {"Window_Modified", &Window_modifiedcolumn, Window::ModifiedColumn},
    {"Window_Maximum", &Window_maximumcolumn, Window::MaximumColumn},
    {"Window_Value", &Window_valuecolumn, Window::ValueColumn},
    {"Window_CloseMessage", &Window_closemessagecolumn, Window::CloseMessageColumn},
    {"Window_MenuBar", &Window_menubarcolumn, Window::MenuBarColumn},
    {"Window_ToolBar", &Window_toolbarcolumn, Window::ToolBarColumn},
    {"Window_OtherToolBars", &Window_othertoolbarscolumn, Window::OtherToolBarsColumn},
    {"Window_ContextMenu", &Window_contextmenucolumn, Window::ContextMenuColumn},
    {"Window_BigToolBar", &Window_bigtoolbarcolumn, Window::BigToolBarColumn},
    {"Window_LeftStatus", &Window_leftstatuscolumn, Window::LeftStatusColumn},
    {"Window_RightStatus", &Window_rightstatuscolumn, Window::RightStatusColumn},
};
// Bag rows, searched by InsertBag. Every row here has a binder, so Insert never assigns a bag
// handle directly; whether one gets filled is up to the binder.
const Configuration_Row<Bag> BAGS[] = {
    {"Control_ExpandedRows", &Control_expandedrowsbag, Control::ExpandedRowsBag},
    {"Control_Rows", &Control_rowsbag, Control::RowsBag},
    {"Row_ExpandedChildren", &Model_expandedchildrenbag, Model::ExpandedChildrenBag},
    {"Row_Children", &Model_childrenbag, Model::ChildrenBag},
};
// Method rows, searched by InsertMethod. Most rows have binders, but "Application_Idle", "main",
// "Application_RemoteInvoke", "Application_FileDialogCompleted" and the two Pane_ConsumeMouse rows
// have none. Those handles are filled by plain assignment.
const Configuration_Row<Method> METHODS[] = {
    {"Application_Idle", &Run::idlemethod, nullptr},
    {"main", &Run::mainmethod, nullptr},
    {"Application_RemoteInvoke", &Run::remoteinvokemethod, nullptr},
    {"Application_FileDialogCompleted", &Run::filedialogcompletedmethod, nullptr},
    {"Application_UploadImage", &Run::uploadimagemethod, Run::UploadImageMethod},
    {"Application_Api", &Run::apimethod, Run::ApiMethod},
    {"Application_PositionUnavailable", &Run::positionunavailablemethod, Run::PositionUnavailableMethod},
    {"Application_PositionUpdated", &Run::positionupdatedmethod, Run::PositionUpdatedMethod},
    {"Application_SystemTrayIconMessageClicked", &Run::systemtrayiconmessageclickedmethod,
     Run::SystemTrayIconMessageClickedMethod},
    {"Pane_ConsumeMouse", &Toolkit::consumemousemethod, nullptr},
    {"Pane_ConsumeMouse2", &Toolkit::consumemouse2method, nullptr},
    {"Menu_Consume", &Menu_consumemethod, Menu::ConsumeMethod},
    {"Row_Select", &Model_selectmethod, Model::SelectMethod},
    {"Row_Select1", &Model_select1method, Model::Select1Method},
    {"Row_Select2", &Model_select2method, Model::Select2Method},
    {"Row_DropSelectionBefore", &Model_dropselectionbeforemethod, Model::DropSelectionBeforeMethod},
    {"Row_DropBefore", &Model_dropbeforemethod, Model::DropBeforeMethod},
    {"Row_DragMoveBefore", &Model_dragmovebeforemethod, Model::DragMoveBeforeMethod},
    {"Row_SetExpanded", &Model_setexpandedmethod, Model::SetExpandedMethod},
    {"Row_MakeCurrent", &Model_makecurrentmethod, Model::MakeCurrentMethod},
    {"Row_MakeCurrent1", &Model_makecurrent1method, Model::MakeCurrent1Method},
    {"Control_ClearCurrent", &Control_clearcurrentmethod, Control::ClearCurrentMethod},
    {"Control_MakeCurrent", &Control_makecurrentmethod, Control::MakeCurrentMethod},
    {"Control_Select", &Control_selectmethod, Control::SelectMethod},
    {"Control_ClearValue", &Control_clearvaluemethod, Control::ClearValueMethod},
    {"Control_LeaveDrag", &Control_leavedragmethod, Control::LeaveDragMethod},
    {"Control_ChangeValue", &Control_changevaluemethod, Control::ChangeValueMethod},
    {"Control_ChangeText", &Control_changetextmethod, Control::ChangeTextMethod},
    {"Control_Consume", &Control_consumemethod, Control::ConsumeMethod},
    {"Control_SplitterMoved", &Control_splittermovedmethod, Control::SplitterMovedMethod},
    {"Control_ActiveChanged", &Control_activechangedmethod, Control::ActiveChangedMethod},
    {"Control_DropSelectionBefore", &Control_dropselectionbeforemethod, Control::DropSelectionBeforeMethod},
    {"Control_DropBefore", &Control_dropbeforemethod, Control::DropBeforeMethod},
    {"Control_DragMoveBefore", &Control_dragmovebeforemethod, Control::DragMoveBeforeMethod},
    {"Control_MovedAt", &Control_movedatmethod, Control::MovedAtMethod},
    {"Control_XOffsetChanged", &Control_xoffsetchangedmethod, Control::XOffsetChangedMethod},
    {"Control_YOffsetChanged", &Control_yoffsetchangedmethod, Control::YOffsetChangedMethod},
    {"Control_ToggleAt", &Control_toggleatmethod, Control::ToggleAtMethod},
    {"Window_CloseRequested", &Window_closerequestedmethod, Window::CloseRequestedMethod},
    {"Window_Idle", &Window_idlemethod, Window::IdleMethod},
    {"Control_InsertRemove", &Control_insertremovemethod, Control::InsertRemoveMethod},
};

// Binds one named object through a table. The name is compared by content, exactly and
// case-sensitively, against each row in turn. A name that matches no row is silently ignored:
// nothing is assigned and nothing is reported.
template <class T, size_t N>
void Insert(const Configuration_Row<T> (&rows)[N], std::string_view name, Re<T> object) {
  // This is a linear scan, so the cost grows with the table's length. The column table is the
  // longest one.
  for (const Configuration_Row<T>& row : rows) {
    // Comparing a string_view with the row's name compares characters rather than pointers. A name
    // that only shares a prefix with a row, such as "Pane_X" against "Pane_XPos", does not match.
    if (name != row.name) continue;
    // When a binder exists, the handle is left to the binder. Insert does not write the handle in
    // that case, so whether Bound later sees the object depends on what the binder does.
    if (row.binder)
      row.binder(object);
    else
      *row.handle = object;  // the same object again changes nothing
    // The search stops at the first matching row. If a name were listed twice in one table, its
    // later rows could never be reached.
    return;
  }
}

// Empties every handle in a table, including handles of rows that bind through a binder. No binder
// is called here, so any state a binder set up elsewhere is not undone by Clear.
template <class T, size_t N>
void Clear(const Configuration_Row<T> (&rows)[N]) {
  // The Erase call goes through the handle pointer, so it changes the shared object the row points
  // at, such as Run::tiercolumn, and not a copy.
  for (const Configuration_Row<T>& row : rows) row.handle->Erase();
}

// Appends, in table order, the name and the held object of every row whose handle is not empty.
// Rows whose handles are empty contribute nothing. So the number of entries added lies between
// zero and the table's row count.
template <class T, size_t N>
void Collect(const Configuration_Row<T> (&rows)[N], std::vector<std::pair<std::string, Object*>>& bound) {
  // The row's name is copied into a new std::string. The object is taken as the raw pointer that
  // Get returns, so the caller gets no ownership through this list.
  for (const Configuration_Row<T>& row : rows)
    if (!row.handle->Empty()) bound.emplace_back(row.name, row.handle->Get());
}

}  // namespace

// Binds a holder by its reserved name. Unknown names are dropped without a warning.
void Configuration::InsertHolder(std::string_view name, Re<Holder> holder) { Insert(HOLDERS, name, holder); }
// Binds a column by its reserved name; Pane_Width and similar rows take the binder path described
// at the table.
void Configuration::InsertColumn(std::string_view name, Re<Column> column) { Insert(COLUMNS, name, column); }
// Binds a bag by its reserved name; every bag row goes through its binder.
void Configuration::InsertBag(std::string_view name, Re<Bag> bag) { Insert(BAGS, name, bag); }
// Binds a method by its reserved name, for example "main" assigns Run::mainmethod directly since
// that row has no binder.
void Configuration::InsertMethod(std::string_view name, Re<Method> method) { Insert(METHODS, name, method); }

// Erases every handle in all four tables. The calls are independent of each other, so their order
// matters only if Erase on one handle has effects on another.
void Configuration::ClearAll() {
  // Holder handles, including ones like Menu_holder whose rows have binders.
  Clear(HOLDERS);
  // Column handles, all rows of the longest table.
  Clear(COLUMNS);
  // The bag handles, which Insert itself never assigns.
  Clear(BAGS);
  // The method handles, including Run::mainmethod.
  Clear(METHODS);
}

// Lists every reserved name whose handle currently holds an object, as a fresh vector each call.
// The order is holders first, then columns, bags and methods, each in its table's row order. Right
// after ClearAll the list is empty, provided Erase leaves each handle Empty.
std::vector<std::pair<std::string, Object*>> Configuration::Bound() {
  // Filled from empty by the four Collect calls below, which only append.
  std::vector<std::pair<std::string, Object*>> bound;
  // Holders come first in the result.
  Collect(HOLDERS, bound);
  // Columns follow the holders; a name like "Application" can appear twice in the result, once as
  // a holder and once as a column.
  Collect(COLUMNS, bound);
  // Bags come after the columns.
  Collect(BAGS, bound);
  // Methods come last.
  Collect(METHODS, bound);
  // The result is returned by value; the pointers inside it stay tied to the handles' objects, not
  // to this vector.
  return bound;
}

// Returns a table's row count, fixed at compile time, chosen by a one-letter kind.
size_t Configuration::Rows(char kind) {
  // Only 'H', 'C' and 'B' are matched; the letters are case-sensitive.
  switch (kind) {
    // 'H' selects the holder table.
    case 'H':
      // std::size on a built-in array gives its element count. For HOLDERS that is ten rows.
      return std::size(HOLDERS);
    // 'C' selects the column table.
    case 'C':
      // The column table's row count.
      return std::size(COLUMNS);
    // 'B' selects the bag table.
    case 'B':
      // The bag table has four rows.
      return std::size(BAGS);
    // Any other character, 'M' or otherwise, including lowercase letters and zero, falls through
    // to the method table.
    default:
      // The method table's row count is returned for every unmatched kind.
      return std::size(METHODS);
  }
}
