// The control module's reserved objects.
#include "render/control.h"

Re2<Method> Control_activechangedmethod;
Re2<Column> Control_activecolumn;
Re2<Column> Control_candropbeforecolumn;
Re2<Column> Control_candropselectionbeforecolumn;
Re2<Column> Control_caneditatcolumn;
Re2<Column> Control_canreordercolumnscolumn;
Re2<Column> Control_cantoggleatcolumn;
Re2<Method> Control_changetextmethod;
Re2<Method> Control_changevaluemethod;
Re2<Method> Control_clearcurrentmethod;
Re2<Method> Control_clearvaluemethod;
Re2<Column> Control_collapsibleatcolumn;
Re2<Method> Control_consumemethod;
Re2<Column> Control_consumesentercolumn;
Re2<Column> Control_consumesescapecolumn;
Re2<Column> Control_content2column;
Re2<Column> Control_contentat2column;
Re2<Column> Control_contentatcolumn;
Re2<Column> Control_contentcolumn;
Re2<Holder> Control_holder;
Re2<Column> Control_count2column;
Re2<Column> Control_countcolumn;
Re2<Column> Control_currentcolumncolumn;
Re2<Column> Control_currentrowcolumn;
Re2<Column> Control_customtabcolumn;
Re2<Method> Control_dragmovebeforemethod;
Re2<Method> Control_dropbeforemethod;
Re2<Method> Control_dropselectionbeforemethod;
Re2<Column> Control_emptycolumn;
Re2<Column> Control_enabledcolumn;
Re2<Bag> Control_expandedrowsbag;
Re2<Column> Control_flagscolumn;
Re2<Column> Control_focusablecolumn;
Re2<Column> Control_fontcolumn;
Re2<Column> Control_headercolumn;
Re2<Column> Control_helpatcolumn;
Re2<Column> Control_helpcolumn;
Re2<Column> Control_iconcolumn;
Re2<Method> Control_insertremovemethod;
Re2<Column> Control_isdefaultcolumn;
Re2<Column> Control_isholidayatcolumn;
Re2<Column> Control_issortkeydescendingcolumn;
Re2<Column> Control_labelatcolumn;
Re2<Column> Control_labelcolumn;
Re2<Method> Control_leavedragmethod;
Re2<Method> Control_makecurrentmethod;
Re2<Column> Control_mastercolumn;
Re2<Column> Control_maxcolumnscolumn;
Re2<Column> Control_maxrowscolumn;
Re2<Column> Control_menucolumn;
Re2<Method> Control_movedatmethod;
Re2<Column> Control_multilineatcolumn;
Re2<Column> Control_popupeditoratcolumn;
Re2<Column> Control_positionatcolumn;
Re2<Column> Control_rowatcolumn;
Re2<Bag> Control_rowsbag;
Re2<Column> Control_scrollbarpolicycolumn;
Re2<Method> Control_selectmethod;
Re2<Column> Control_selectablecolumn;
Re2<Column> Control_shortcutcolumn;
Re2<Column> Control_showhorizontalgridcolumn;
Re2<Column> Control_showverticalgridcolumn;
Re2<Column> Control_sizehintatcolumn;
Re2<Column> Control_sortkeyforcolumn;
Re2<Method> Control_splittermovedmethod;
Re2<Column> Control_stylecolumn;
Re2<Method> Control_toggleatmethod;
Re2<Column> Control_tooltipcolumn;
Re2<Column> Control_typecolumn;
Re2<Column> Control_valueatcolumn;
Re2<Column> Control_valuecolumn;
Re2<Column> Control_xminsizecolumn;
Re2<Method> Control_xoffsetchangedmethod;
Re2<Column> Control_xoffsetcolumn;
Re2<Column> Control_xweightcolumn;
Re2<Column> Control_yminsizecolumn;
Re2<Method> Control_yoffsetchangedmethod;
Re2<Column> Control_yoffsetcolumn;
Re2<Column> Control_yweightcolumn;

void Control::ActiveChangedMethod(Re<Method> method) { Control_activechangedmethod = method; }
void Control::ActiveColumn(Re<Column> column) { Control_activecolumn = column; }
void Control::CanDropBeforeColumn(Re<Column> column) { Control_candropbeforecolumn = column; }
void Control::CanDropSelectionBeforeColumn(Re<Column> column) {
  Control_candropselectionbeforecolumn = column;
}
void Control::CanEditAtColumn(Re<Column> column) { Control_caneditatcolumn = column; }
void Control::CanReorderColumnsColumn(Re<Column> column) { Control_canreordercolumnscolumn = column; }
void Control::CanToggleAtColumn(Re<Column> column) { Control_cantoggleatcolumn = column; }
void Control::ChangeTextMethod(Re<Method> method) { Control_changetextmethod = method; }
void Control::ChangeValueMethod(Re<Method> method) { Control_changevaluemethod = method; }
void Control::ClearCurrentMethod(Re<Method> method) { Control_clearcurrentmethod = method; }
void Control::ClearValueMethod(Re<Method> method) { Control_clearvaluemethod = method; }
void Control::CollapsibleAtColumn(Re<Column> column) { Control_collapsibleatcolumn = column; }
void Control::ConsumeMethod(Re<Method> method) { Control_consumemethod = method; }
void Control::ConsumesEnterColumn(Re<Column> column) { Control_consumesentercolumn = column; }
void Control::ConsumesEscapeColumn(Re<Column> column) { Control_consumesescapecolumn = column; }
void Control::Content2Column(Re<Column> column) { Control_content2column = column; }
void Control::ContentAt2Column(Re<Column> column) { Control_contentat2column = column; }
void Control::ContentAtColumn(Re<Column> column) { Control_contentatcolumn = column; }
void Control::ContentColumn(Re<Column> column) { Control_contentcolumn = column; }
void Control::ControlHolder(Re<Holder> holder) { Control_holder = holder; }
void Control::Count2Column(Re<Column> column) { Control_count2column = column; }
void Control::CountColumn(Re<Column> column) { Control_countcolumn = column; }
void Control::CurrentColumnColumn(Re<Column> column) { Control_currentcolumncolumn = column; }
void Control::CurrentRowColumn(Re<Column> column) { Control_currentrowcolumn = column; }
void Control::CustomTabColumn(Re<Column> column) { Control_customtabcolumn = column; }
void Control::DragMoveBeforeMethod(Re<Method> method) { Control_dragmovebeforemethod = method; }
void Control::DropBeforeMethod(Re<Method> method) { Control_dropbeforemethod = method; }
void Control::DropSelectionBeforeMethod(Re<Method> method) { Control_dropselectionbeforemethod = method; }
void Control::EmptyColumn(Re<Column> column) { Control_emptycolumn = column; }
void Control::EnabledColumn(Re<Column> column) { Control_enabledcolumn = column; }
void Control::ExpandedRowsBag(Re<Bag> bag) { Control_expandedrowsbag = bag; }
void Control::FlagsColumn(Re<Column> column) { Control_flagscolumn = column; }
void Control::FocusableColumn(Re<Column> column) { Control_focusablecolumn = column; }
void Control::FontColumn(Re<Column> column) { Control_fontcolumn = column; }
void Control::HeaderColumn(Re<Column> column) { Control_headercolumn = column; }
void Control::HelpAtColumn(Re<Column> column) { Control_helpatcolumn = column; }
void Control::HelpColumn(Re<Column> column) { Control_helpcolumn = column; }
void Control::IconColumn(Re<Column> column) { Control_iconcolumn = column; }
void Control::InsertRemoveMethod(Re<Method> method) { Control_insertremovemethod = method; }
void Control::IsDefaultColumn(Re<Column> column) { Control_isdefaultcolumn = column; }
void Control::IsHolidayAtColumn(Re<Column> column) { Control_isholidayatcolumn = column; }
void Control::IsSortKeyDescendingColumn(Re<Column> column) { Control_issortkeydescendingcolumn = column; }
void Control::LabelAtColumn(Re<Column> column) { Control_labelatcolumn = column; }
void Control::LabelColumn(Re<Column> column) { Control_labelcolumn = column; }
void Control::LeaveDragMethod(Re<Method> method) { Control_leavedragmethod = method; }
void Control::MakeCurrentMethod(Re<Method> method) { Control_makecurrentmethod = method; }
void Control::MasterColumn(Re<Column> column) { Control_mastercolumn = column; }
void Control::MaxColumnsColumn(Re<Column> column) { Control_maxcolumnscolumn = column; }
void Control::MaxRowsColumn(Re<Column> column) { Control_maxrowscolumn = column; }
void Control::MenuColumn(Re<Column> column) { Control_menucolumn = column; }
void Control::MovedAtMethod(Re<Method> method) { Control_movedatmethod = method; }
void Control::MultiLineAtColumn(Re<Column> column) { Control_multilineatcolumn = column; }
void Control::PopUpEditorAtColumn(Re<Column> column) { Control_popupeditoratcolumn = column; }
void Control::PositionAtColumn(Re<Column> column) { Control_positionatcolumn = column; }
void Control::RowAtColumn(Re<Column> column) { Control_rowatcolumn = column; }
void Control::RowsBag(Re<Bag> bag) { Control_rowsbag = bag; }
void Control::ScrollBarPolicyColumn(Re<Column> column) { Control_scrollbarpolicycolumn = column; }
void Control::SelectMethod(Re<Method> method) { Control_selectmethod = method; }
void Control::SelectableColumn(Re<Column> column) { Control_selectablecolumn = column; }
void Control::ShortcutColumn(Re<Column> column) { Control_shortcutcolumn = column; }
void Control::ShowHorizontalGridColumn(Re<Column> column) { Control_showhorizontalgridcolumn = column; }
void Control::ShowVerticalGridColumn(Re<Column> column) { Control_showverticalgridcolumn = column; }
void Control::SizeHintAtColumn(Re<Column> column) { Control_sizehintatcolumn = column; }
void Control::SortKeyForColumn(Re<Column> column) { Control_sortkeyforcolumn = column; }
void Control::SplitterMovedMethod(Re<Method> method) { Control_splittermovedmethod = method; }
void Control::StyleColumn(Re<Column> column) { Control_stylecolumn = column; }
void Control::ToggleAtMethod(Re<Method> method) { Control_toggleatmethod = method; }
void Control::ToolTipColumn(Re<Column> column) { Control_tooltipcolumn = column; }
void Control::TypeColumn(Re<Column> column) { Control_typecolumn = column; }
void Control::ValueAtColumn(Re<Column> column) { Control_valueatcolumn = column; }
void Control::ValueColumn(Re<Column> column) { Control_valuecolumn = column; }
void Control::XMinSizeColumn(Re<Column> column) { Control_xminsizecolumn = column; }
void Control::XOffsetChangedMethod(Re<Method> method) { Control_xoffsetchangedmethod = method; }
void Control::XOffsetColumn(Re<Column> column) { Control_xoffsetcolumn = column; }
void Control::XWeightColumn(Re<Column> column) { Control_xweightcolumn = column; }
void Control::YMinSizeColumn(Re<Column> column) { Control_yminsizecolumn = column; }
void Control::YOffsetChangedMethod(Re<Method> method) { Control_yoffsetchangedmethod = method; }
void Control::YOffsetColumn(Re<Column> column) { Control_yoffsetcolumn = column; }
void Control::YWeightColumn(Re<Column> column) { Control_yweightcolumn = column; }
