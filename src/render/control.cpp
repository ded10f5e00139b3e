// The control module: its reserved objects with their load-time checks,
// set-up (argument tuples, run-times, foundry, pending event type), the
// executors, the steps, the commit hooks, shut-down and the entry points
// of the window module.
#include "render/control.h"

#include <QEvent>
#include <QWidget>
#include <memory>

#include "error/errors.h"
#include "render/binder.h"
#include "render/control_q.h"
#include "render/control_listdel.h"
#include "render/control_state.h"
#include "render/menu.h"
#include "render/model.h"
#include "render/screen.h"
#include "render/toolkit.h"
#include "render/window.h"
#include "runtime/methhook.h"

// The handles of the reserved names. Each is filled by its binder below once its checks pass;
// Setup reads them into Control_state and then erases them all.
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
// Bound by ControlHolder without checks. The letter C compares against it, so it must be bound
// before any binder whose signature or value uses C.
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

// Holds everything set-up derives: argument-tuple run-times, column, bag and method run-times,
// executors, the foundry and the pending event type. Setup and Shutdown both replace it with a
// fresh value.
Control_State Control_state;

namespace {

// The executors' bits, which also name them in their warnings.
constexpr uint32_t CONSUMEFLAGS = 0x4;
// Both drop methods share DROPFLAGS, and the three optional methods DragMoveBefore, LeaveDrag and
// InsertRemove share OPTIONALFLAGS.
constexpr uint32_t SPLITTERMOVEDFLAGS = 0x400;
constexpr uint32_t ACTIVECHANGEDFLAGS = 0x800;
constexpr uint32_t DROPFLAGS = 0x4000;
constexpr uint32_t OPTIONALFLAGS = 0x40000000;
constexpr uint32_t MOVEDATFLAGS = 0x10000;
constexpr uint32_t XOFFSETCHANGEDFLAGS = 0x20000;
constexpr uint32_t YOFFSETCHANGEDFLAGS = 0x40000;
constexpr uint32_t TOGGLEATFLAGS = 0x80000;
constexpr uint32_t CLEARCURRENTFLAGS = 0x400000;
constexpr uint32_t MAKECURRENTFLAGS = 0x200000;
constexpr uint32_t SELECTFLAGS = 0x800000;
constexpr uint32_t CLEARVALUEFLAGS = 0x1000000;
constexpr uint32_t CHANGEVALUEFLAGS = 0x2000000;
constexpr uint32_t CHANGETEXTFLAGS = 0x4000000;

// Set-up meets a required name the program left unbound.
constexpr int MISSINGLINE = 11415;

// The controls' own letters: C "Control", R "Row", V "Variant", U "Menu",
// W "Window", P the toolkit's pane holder.
bool IsControlLeaf(const Re<Holder>& holder, char kind) {
  // Each letter matches one bound holder by identity. While that holder is unbound, Binder_Is is
  // false and the check fails.
  switch (kind) {
    case 'C':
      return Binder_Is(holder, Control_holder);
    case 'R':
      return Binder_Is(holder, Model_rowholder);
    case 'V':
      return Binder_Is(holder, Model_variantholder);
    case 'U':
      return Binder_Is(holder, Menu_holder);
    case 'W':
      return Binder_Is(holder, Window_holder);
    case 'P':
      return Binder_Is(holder, Toolkit::paneholder);
  }
  // Letters outside these six fail.
  return false;
}

// The checks every binder of this module uses; its reports carry CONTROL_TAG.
const Binder_Checks CHECKS = {CONTROL_TAG, IsControlLeaf};

// The Bind overloads only add the module's checks; a bag is always keyed by C and holds R
// elements.
void Bind(Re2<Column>& handle, Re<Column> column, const char* on, char value, bool isstatic, int line) {
  Binder_Column(CHECKS, handle, column, on, value, isstatic, line);
}
void Bind(Re2<Bag>& handle, Re<Bag> bag, int line) { Binder_Bag(CHECKS, handle, bag, 'C', 'R', line); }
void Bind(Re2<Method>& handle, Re<Method> method, const char* on, int line) {
  Binder_Method(CHECKS, handle, method, on, line);
}

// The reserved columns as set-up takes them: the handle, the run-time's
// place and whether the program may leave it out.
struct Control_ColumnRow {
  // The global handle that the binder for this name fills.
  Re2<Column>* handle;
  // Pointer to the member of Control_State where Setup writes the column's run-time; it stays null
  // while an optional column is unbound.
  ColumnRunTime_Base* Control_State::*runtime;
  const char* name;
  // When true, RequireBound lets the name stay unbound.
  bool optional;
};

// RequireBound reports the first unbound required column in this order. Five columns are optional:
// Font, Icon, ValueAt, CanDropBefore and ConsumesEscape.
const Control_ColumnRow COLUMNS[] = {
    {&Control_xminsizecolumn, &Control_State::xminsize, "Control_XMinSize", false},
    {&Control_yminsizecolumn, &Control_State::yminsize, "Control_YMinSize", false},
    {&Control_xweightcolumn, &Control_State::xweight, "Control_XWeight", false},
    {&Control_yweightcolumn, &Control_State::yweight, "Control_YWeight", false},
    {&Control_contentcolumn, &Control_State::content, "Control_Content", false},
    {&Control_content2column, &Control_State::content2, "Control_Content2", false},
    {&Control_labelcolumn, &Control_State::label, "Control_Label", false},
    {&Control_helpcolumn, &Control_State::help, "Control_Help", false},
    {&Control_tooltipcolumn, &Control_State::tooltip, "Control_ToolTip", false},
    {&Control_enabledcolumn, &Control_State::enabled, "Control_Enabled", false},
    {&Control_focusablecolumn, &Control_State::focusable, "Control_Focusable", false},
    {&Control_customtabcolumn, &Control_State::customtab, "Control_CustomTab", false},
    {&Control_isdefaultcolumn, &Control_State::isdefault, "Control_IsDefault", false},
    {&Control_typecolumn, &Control_State::type, "Control_Type", false},
    {&Control_flagscolumn, &Control_State::flags, "Control_Flags", false},
    {&Control_stylecolumn, &Control_State::style, "Control_Style", false},
    {&Control_fontcolumn, &Control_State::font, "Control_Font", true},
    {&Control_shortcutcolumn, &Control_State::shortcut, "Control_Shortcut", false},
    {&Control_iconcolumn, &Control_State::icon, "Control_Icon", true},
    {&Control_countcolumn, &Control_State::count, "Control_Count", false},
    {&Control_count2column, &Control_State::count2, "Control_Count2", false},
    {&Control_activecolumn, &Control_State::active, "Control_Active", false},
    {&Control_collapsibleatcolumn, &Control_State::collapsibleat, "Control_CollapsibleAt", false},
    {&Control_isholidayatcolumn, &Control_State::isholidayat, "Control_IsHolidayAt", false},
    {&Control_multilineatcolumn, &Control_State::multilineat, "Control_MultiLineAt", false},
    {&Control_sizehintatcolumn, &Control_State::sizehintat, "Control_SizeHintAt", false},
    {&Control_helpatcolumn, &Control_State::helpat, "Control_HelpAt", false},
    {&Control_labelatcolumn, &Control_State::labelat, "Control_LabelAt", false},
    {&Control_valueatcolumn, &Control_State::valueat, "Control_ValueAt", true},
    {&Control_contentatcolumn, &Control_State::contentat, "Control_ContentAt", false},
    {&Control_popupeditoratcolumn, &Control_State::popupeditorat, "Control_PopUpEditorAt", false},
    {&Control_contentat2column, &Control_State::contentat2, "Control_ContentAt2", false},
    {&Control_headercolumn, &Control_State::header, "Control_Header", false},
    {&Control_emptycolumn, &Control_State::empty, "Control_Empty", false},
    {&Control_rowatcolumn, &Control_State::rowat, "Control_RowAt", false},
    {&Control_candropselectionbeforecolumn, &Control_State::candropselectionbefore, "Control_CanDropSelectionBefore", false},
    {&Control_candropbeforecolumn, &Control_State::candropbefore, "Control_CanDropBefore", true},
    {&Control_positionatcolumn, &Control_State::positionat, "Control_PositionAt", false},
    {&Control_canreordercolumnscolumn, &Control_State::canreordercolumns, "Control_CanReorderColumns", false},
    {&Control_menucolumn, &Control_State::menu, "Control_Menu", false},
    {&Control_showhorizontalgridcolumn, &Control_State::showhorizontalgrid, "Control_ShowHorizontalGrid", false},
    {&Control_showverticalgridcolumn, &Control_State::showverticalgrid, "Control_ShowVerticalGrid", false},
    {&Control_currentrowcolumn, &Control_State::currentrow, "Control_CurrentRow", false},
    {&Control_currentcolumncolumn, &Control_State::currentcolumn, "Control_CurrentColumn", false},
    {&Control_xoffsetcolumn, &Control_State::xoffset, "Control_XOffset", false},
    {&Control_yoffsetcolumn, &Control_State::yoffset, "Control_YOffset", false},
    {&Control_cantoggleatcolumn, &Control_State::cantoggleat, "Control_CanToggleAt", false},
    {&Control_caneditatcolumn, &Control_State::caneditat, "Control_CanEditAt", false},
    {&Control_consumesentercolumn, &Control_State::consumesenter, "Control_ConsumesEnter", false},
    {&Control_consumesescapecolumn, &Control_State::consumesescape, "Control_ConsumesEscape", true},
    {&Control_issortkeydescendingcolumn, &Control_State::issortkeydescending, "Control_IsSortKeyDescending", false},
    {&Control_sortkeyforcolumn, &Control_State::sortkeyfor, "Control_SortKeyFor", false},
    {&Control_selectablecolumn, &Control_State::selectable, "Control_Selectable", false},
    {&Control_mastercolumn, &Control_State::master, "Control_Master", false},
    {&Control_scrollbarpolicycolumn, &Control_State::scrollbarpolicy, "Control_ScrollBarPolicy", false},
    {&Control_valuecolumn, &Control_State::value, "Control_Value", false},
    {&Control_maxcolumnscolumn, &Control_State::maxcolumns, "Control_MaxColumns", false},
    {&Control_maxrowscolumn, &Control_State::maxrows, "Control_MaxRows", false},
};

// Bags carry no name and no optional mark: RequireBound never checks them, and an unbound bag
// leaves a null run-time.
struct Control_BagRow {
  Re2<Bag>* handle;
  BagRunTime_Base* Control_State::*runtime;
};

const Control_BagRow BAGS[] = {
    {&Control_expandedrowsbag, &Control_State::expandedrows},
    {&Control_rowsbag, &Control_State::rows},
};

// The methods in the order of their executors; of the two drop methods the
// first stands in for the second when declared.
struct Control_MethodRow {
  // Filled by the binder. RequireBound and Setup compare these pointers to tell
  // DropSelectionBefore apart from the other methods.
  Re2<Method>* handle;
  // Where Setup writes the run-time. It stays null for an unbound optional method, and for
  // DropSelectionBefore when DropBefore is bound.
  MethodRunTime_Base* Control_State::*runtime;
  // The executor that SetupExecutors builds from the run-time with these flags.
  std::unique_ptr<MethodRunTime_Executor> Control_State::*executor;
  uint32_t flags;
  const char* name;
  bool optional;
};

// SetupExecutors builds the executors in this order, and Shutdown resets them in the same order.
// DropBefore, DragMoveBefore, LeaveDrag and InsertRemove are optional.
const Control_MethodRow METHODS[] = {
    {&Control_consumemethod, &Control_State::consume, &Control_State::consumeexecutor, CONSUMEFLAGS,
     "Control_Consume", false},
    {&Control_splittermovedmethod, &Control_State::splittermoved, &Control_State::splittermovedexecutor,
     SPLITTERMOVEDFLAGS, "Control_SplitterMoved", false},
    {&Control_activechangedmethod, &Control_State::activechanged, &Control_State::activechangedexecutor,
     ACTIVECHANGEDFLAGS, "Control_ActiveChanged", false},
    {&Control_dropbeforemethod, &Control_State::dropbefore, &Control_State::dropbeforeexecutor, DROPFLAGS,
     "Control_DropBefore", true},
    {&Control_dropselectionbeforemethod, &Control_State::dropselectionbefore,
     &Control_State::dropselectionbeforeexecutor, DROPFLAGS, "Control_DropSelectionBefore", false},
    {&Control_dragmovebeforemethod, &Control_State::dragmovebefore, &Control_State::dragmovebeforeexecutor,
     OPTIONALFLAGS, "Control_DragMoveBefore", true},
    {&Control_movedatmethod, &Control_State::movedat, &Control_State::movedatexecutor, MOVEDATFLAGS,
     "Control_MovedAt", false},
    {&Control_xoffsetchangedmethod, &Control_State::xoffsetchanged, &Control_State::xoffsetchangedexecutor,
     XOFFSETCHANGEDFLAGS, "Control_XOffsetChanged", false},
    {&Control_yoffsetchangedmethod, &Control_State::yoffsetchanged, &Control_State::yoffsetchangedexecutor,
     YOFFSETCHANGEDFLAGS, "Control_YOffsetChanged", false},
    {&Control_toggleatmethod, &Control_State::toggleat, &Control_State::toggleatexecutor, TOGGLEATFLAGS,
     "Control_ToggleAt", false},
    {&Control_clearcurrentmethod, &Control_State::clearcurrent, &Control_State::clearcurrentexecutor,
     CLEARCURRENTFLAGS, "Control_ClearCurrent", false},
    {&Control_makecurrentmethod, &Control_State::makecurrent, &Control_State::makecurrentexecutor,
     MAKECURRENTFLAGS, "Control_MakeCurrent", false},
    {&Control_selectmethod, &Control_State::select, &Control_State::selectexecutor, SELECTFLAGS,
     "Control_Select", false},
    {&Control_clearvaluemethod, &Control_State::clearvalue, &Control_State::clearvalueexecutor,
     CLEARVALUEFLAGS, "Control_ClearValue", false},
    {&Control_leavedragmethod, &Control_State::leavedrag, &Control_State::leavedragexecutor, OPTIONALFLAGS,
     "Control_LeaveDrag", true},
    {&Control_changevaluemethod, &Control_State::changevalue, &Control_State::changevalueexecutor,
     CHANGEVALUEFLAGS, "Control_ChangeValue", false},
    {&Control_changetextmethod, &Control_State::changetext, &Control_State::changetextexecutor,
     CHANGETEXTFLAGS, "Control_ChangeText", false},
    {&Control_insertremovemethod, &Control_State::insertremove, &Control_State::insertremoveexecutor,
     OPTIONALFLAGS, "Control_InsertRemove", true},
};

// Every required name: the holder, the columns, the methods ("Control_DropBefore"
// stands in for "Control_DropSelectionBefore").
void RequireBound() {
  // The holder is checked first, so a program that binds nothing is reported as missing "Control".
  if (Control_holder.Empty()) Binder_Missing("Control", "Control", CONTROL_TAG, MISSINGLINE);
  for (const Control_ColumnRow& row : COLUMNS)
    if (!row.optional && row.handle->Empty()) Binder_Missing("Control", row.name, CONTROL_TAG, MISSINGLINE);
  for (const Control_MethodRow& row : METHODS) {
    // Example: a program that declares only DropBefore passes here for DropSelectionBefore too.
    // One that declares neither is reported as missing "Control_DropSelectionBefore", since
    // DropBefore itself is optional.
    bool bound = !row.handle->Empty() ||
                 (row.handle == &Control_dropselectionbeforemethod && !Control_dropbeforemethod.Empty());
    if (!row.optional && !bound) Binder_Missing("Control", row.name, CONTROL_TAG, MISSINGLINE);
  }
}

// Handles are erased once their run-times are copied. A later Setup needs the binders to run
// again, or RequireBound stops it.
void ClearHandles() {
  for (const Control_ColumnRow& row : COLUMNS) row.handle->Erase();
  for (const Control_BagRow& row : BAGS) row.handle->Erase();
  for (const Control_MethodRow& row : METHODS) row.handle->Erase();
  Control_holder.Erase();
}

// The run-times of a pair holder's head and tail; the holder must be a pair with both parts
// present.
HolderRunTime_Base* Head(const Re<Holder>& holder) { return Binder_HolderRT(holder->HeadType()); }
HolderRunTime_Base* Tail(const Re<Holder>& holder) { return Binder_HolderRT(holder->TailType()); }

}  // namespace

// ---------------------------------------------------------------- binders

void Control::ControlHolder(Re<Holder> holder) { Control_holder = holder; }
// False whenever Control_holder is empty, including after Setup has erased it.
bool Control::IsControl(Re<Holder> holder) { return Binder_Is(holder, Control_holder); }

// Each binder has its own base line, and its checks count up from it as Binder_CheckShape does.
// Here "C" is checked at 10944 and the N value at 10945.
void Control::ActiveColumn(Re<Column> column) { Bind(Control_activecolumn, column, "C", 'N', false, 10944); }
void Control::CanDropBeforeColumn(Re<Column> column) {
  // With value 0 only the shape is checked: the pairs "" and "h" at 11077 and 11078, and the
  // leaves C, N, N at 11079 to 11081.
  Bind(Control_candropbeforecolumn, column, "((CN)N)", 0, false, 11077);
}
void Control::CanDropSelectionBeforeColumn(Re<Column> column) {
  Bind(Control_candropselectionbeforecolumn, column, "(CN)", 'B', false, 11068);
}
void Control::CanEditAtColumn(Re<Column> column) {
  Bind(Control_caneditatcolumn, column, "(CN)", 'B', false, 11163);
}
void Control::CanReorderColumnsColumn(Re<Column> column) {
  Bind(Control_canreordercolumnscolumn, column, "C", 'B', false, 11096);
}
void Control::CanToggleAtColumn(Re<Column> column) {
  Bind(Control_cantoggleatcolumn, column, "(CN)", 'B', false, 11154);
}
void Control::CollapsibleAtColumn(Re<Column> column) {
  Bind(Control_collapsibleatcolumn, column, "(CN)", 'B', false, 10951);
}
void Control::ConsumesEnterColumn(Re<Column> column) {
  Bind(Control_consumesentercolumn, column, "C", 'B', false, 11172);
}
void Control::ConsumesEscapeColumn(Re<Column> column) {
  Bind(Control_consumesescapecolumn, column, "C", 'B', false, 11179);
}
void Control::ContentColumn(Re<Column> column) {
  // P is the toolkit's pane holder, not a control.
  Bind(Control_contentcolumn, column, "C", 'P', false, 10820);
}
void Control::Content2Column(Re<Column> column) {
  Bind(Control_content2column, column, "C", 'C', false, 10827);
}
void Control::ContentAtColumn(Re<Column> column) {
  Bind(Control_contentatcolumn, column, "(CN)", 'C', false, 11014);
}
void Control::ContentAt2Column(Re<Column> column) {
  // The pairs "" and "t" are checked at 11032 and 11033, the leaves C, N, N at 11034 to 11036, and
  // the C value at 11037. Setup takes this holder as the cell argument tuple.
  Bind(Control_contentat2column, column, "(C(NN))", 'C', false, 11032);
}
void Control::CountColumn(Re<Column> column) { Bind(Control_countcolumn, column, "C", 'N', false, 10930); }
void Control::Count2Column(Re<Column> column) { Bind(Control_count2column, column, "C", 'N', false, 10937); }
void Control::CurrentColumnColumn(Re<Column> column) {
  Bind(Control_currentcolumncolumn, column, "C", 'N', false, 11133);
}
void Control::CurrentRowColumn(Re<Column> column) {
  Bind(Control_currentrowcolumn, column, "C", 'R', false, 11126);
}
void Control::CustomTabColumn(Re<Column> column) {
  Bind(Control_customtabcolumn, column, "C", 'B', false, 10869);
}
// Static binders check one line more: the shape at 11051, the value at 11052 and static at 11053.
void Control::EmptyColumn(Re<Column> column) { Bind(Control_emptycolumn, column, "C", 'R', true, 11051); }
void Control::EnabledColumn(Re<Column> column) {
  Bind(Control_enabledcolumn, column, "C", 'B', false, 10855);
}
void Control::FlagsColumn(Re<Column> column) { Bind(Control_flagscolumn, column, "C", 'N', true, 10891); }
void Control::FocusableColumn(Re<Column> column) {
  Bind(Control_focusablecolumn, column, "C", 'B', false, 10862);
}
// Optional in set-up; when bound, its value must be a string.
void Control::FontColumn(Re<Column> column) { Bind(Control_fontcolumn, column, "C", 'S', false, 10907); }
void Control::HeaderColumn(Re<Column> column) { Bind(Control_headercolumn, column, "C", 'R', true, 11043); }
void Control::HelpColumn(Re<Column> column) { Bind(Control_helpcolumn, column, "C", 'S', false, 10841); }
void Control::HelpAtColumn(Re<Column> column) {
  Bind(Control_helpatcolumn, column, "(CN)", 'S', false, 10987);
}
void Control::IconColumn(Re<Column> column) { Bind(Control_iconcolumn, column, "C", 'S', false, 10923); }
void Control::IsDefaultColumn(Re<Column> column) {
  Bind(Control_isdefaultcolumn, column, "C", 'B', false, 10876);
}
void Control::IsHolidayAtColumn(Re<Column> column) {
  Bind(Control_isholidayatcolumn, column, "(CN)", 'B', false, 10960);
}
void Control::IsSortKeyDescendingColumn(Re<Column> column) {
  Bind(Control_issortkeydescendingcolumn, column, "C", 'B', false, 11186);
}
void Control::LabelColumn(Re<Column> column) { Bind(Control_labelcolumn, column, "C", 'S', false, 10834); }
void Control::LabelAtColumn(Re<Column> column) {
  Bind(Control_labelatcolumn, column, "(CN)", 'S', false, 10996);
}
void Control::MasterColumn(Re<Column> column) { Bind(Control_mastercolumn, column, "C", 'C', true, 11209); }
void Control::MaxColumnsColumn(Re<Column> column) {
  Bind(Control_maxcolumnscolumn, column, "C", 'N', false, 11231);
}
void Control::MaxRowsColumn(Re<Column> column) {
  Bind(Control_maxrowscolumn, column, "C", 'N', false, 11238);
}
// A menu for each control and natural, typed by U.
void Control::MenuColumn(Re<Column> column) { Bind(Control_menucolumn, column, "(CN)", 'U', false, 11103); }
void Control::MultiLineAtColumn(Re<Column> column) {
  Bind(Control_multilineatcolumn, column, "(CN)", 'B', false, 10969);
}
void Control::PopUpEditorAtColumn(Re<Column> column) {
  // The editor value is a window, typed by W.
  Bind(Control_popupeditoratcolumn, column, "(CN)", 'W', false, 11023);
}
void Control::PositionAtColumn(Re<Column> column) {
  Bind(Control_positionatcolumn, column, "(CN)", 'N', false, 11087);
}
void Control::RowAtColumn(Re<Column> column) { Bind(Control_rowatcolumn, column, "(CN)", 'R', false, 11059); }
void Control::ScrollBarPolicyColumn(Re<Column> column) {
  Bind(Control_scrollbarpolicycolumn, column, "C", 'N', false, 11217);
}
void Control::SelectableColumn(Re<Column> column) {
  Bind(Control_selectablecolumn, column, "C", 'B', false, 11202);
}
void Control::ShortcutColumn(Re<Column> column) {
  Bind(Control_shortcutcolumn, column, "C", 'S', true, 10915);
}
void Control::ShowHorizontalGridColumn(Re<Column> column) {
  Bind(Control_showhorizontalgridcolumn, column, "C", 'B', false, 11112);
}
void Control::ShowVerticalGridColumn(Re<Column> column) {
  Bind(Control_showverticalgridcolumn, column, "C", 'B', false, 11119);
}
void Control::SizeHintAtColumn(Re<Column> column) {
  Bind(Control_sizehintatcolumn, column, "(CN)", 'N', false, 10978);
}
void Control::SortKeyForColumn(Re<Column> column) {
  // Keyed by control and row. Setup takes its holder as the control-row tuple.
  Bind(Control_sortkeyforcolumn, column, "(CR)", 'R', false, 11193);
}
void Control::StyleColumn(Re<Column> column) { Bind(Control_stylecolumn, column, "C", 'S', false, 10899); }
void Control::ToolTipColumn(Re<Column> column) {
  Bind(Control_tooltipcolumn, column, "C", 'S', false, 10848);
}
void Control::TypeColumn(Re<Column> column) { Bind(Control_typecolumn, column, "C", 'N', true, 10883); }
// V is the model's variant holder.
void Control::ValueColumn(Re<Column> column) { Bind(Control_valuecolumn, column, "C", 'V', false, 11224); }
void Control::ValueAtColumn(Re<Column> column) {
  Bind(Control_valueatcolumn, column, "(CN)", 'S', false, 11005);
}
void Control::XMinSizeColumn(Re<Column> column) {
  Bind(Control_xminsizecolumn, column, "C", 'N', false, 10792);
}
void Control::XOffsetColumn(Re<Column> column) {
  Bind(Control_xoffsetcolumn, column, "C", 'N', false, 11140);
}
void Control::XWeightColumn(Re<Column> column) {
  Bind(Control_xweightcolumn, column, "C", 'N', false, 10806);
}
void Control::YMinSizeColumn(Re<Column> column) {
  Bind(Control_yminsizecolumn, column, "C", 'N', false, 10799);
}
void Control::YOffsetColumn(Re<Column> column) {
  Bind(Control_yoffsetcolumn, column, "C", 'N', false, 11147);
}
void Control::YWeightColumn(Re<Column> column) {
  Bind(Control_yweightcolumn, column, "C", 'N', false, 10813);
}
// Key C is checked at 11245 and element R at 11246; RowsBag uses 11252 and 11253.
void Control::ExpandedRowsBag(Re<Bag> bag) { Bind(Control_expandedrowsbag, bag, 11245); }
void Control::RowsBag(Re<Bag> bag) { Bind(Control_rowsbag, bag, 11252); }
void Control::ActiveChangedMethod(Re<Method> method) {
  Bind(Control_activechangedmethod, method, "(CN)", 11277);
}
void Control::ChangeTextMethod(Re<Method> method) {
  // Setup takes this holder as the controlnaturalstring tuple.
  Bind(Control_changetextmethod, method, "((CN)S)", 11395);
}
void Control::ChangeValueMethod(Re<Method> method) { Bind(Control_changevaluemethod, method, "(CN)", 11387); }
void Control::ClearCurrentMethod(Re<Method> method) { Bind(Control_clearcurrentmethod, method, "C", 11347); }
void Control::ClearValueMethod(Re<Method> method) { Bind(Control_clearvaluemethod, method, "C", 11375); }
// Setup takes this holder's tail as the string tuple and the whole holder as controlstring.
void Control::ConsumeMethod(Re<Method> method) { Bind(Control_consumemethod, method, "(CS)", 11259); }
void Control::DragMoveBeforeMethod(Re<Method> method) {
  Bind(Control_dragmovebeforemethod, method, "((CN)N)", 11303);
}
void Control::DropBeforeMethod(Re<Method> method) {
  Bind(Control_dropbeforemethod, method, "((CN)N)", 11293);
}
void Control::DropSelectionBeforeMethod(Re<Method> method) {
  // Needed only while DropBefore is unbound; see RequireBound.
  Bind(Control_dropselectionbeforemethod, method, "(CN)", 11285);
}
void Control::InsertRemoveMethod(Re<Method> method) {
  Bind(Control_insertremovemethod, method, "((CN)N)", 11405);
}
void Control::LeaveDragMethod(Re<Method> method) { Bind(Control_leavedragmethod, method, "C", 11381); }
void Control::MakeCurrentMethod(Re<Method> method) {
  Bind(Control_makecurrentmethod, method, "((CN)N)", 11353);
}
void Control::MovedAtMethod(Re<Method> method) { Bind(Control_movedatmethod, method, "((CN)N)", 11313); }
// Three nested pairs: the pairs are checked at 11363 to 11365 and the leaves C, N, N, N at 11366
// to 11369. Setup takes its holder as controlnaturalnaturalnatural.
void Control::SelectMethod(Re<Method> method) { Bind(Control_selectmethod, method, "(((CN)N)N)", 11363); }
void Control::SplitterMovedMethod(Re<Method> method) {
  // Setup derives three tuples from this one holder: natural from its tail, controlnatural from
  // its head and controlnaturalnatural from the whole.
  Bind(Control_splittermovedmethod, method, "((CN)N)", 11267);
}
void Control::ToggleAtMethod(Re<Method> method) { Bind(Control_toggleatmethod, method, "(CN)", 11339); }
void Control::XOffsetChangedMethod(Re<Method> method) {
  Bind(Control_xoffsetchangedmethod, method, "(CN)", 11323);
}
void Control::YOffsetChangedMethod(Re<Method> method) {
  Bind(Control_yoffsetchangedmethod, method, "(CN)", 11331);
}

// ---------------------------------------------------------------- lifecycle

void Control::Setup() {
  // Must come first. The lines below dereference Control_holder and the handles for
  // splitter-moved, consume, content-at-2, change-text, select and sort-key-for, all of them
  // required, so none is empty past this point.
  RequireBound();
  Control_State& s = Control_state;
  // A fresh state drops anything left from an earlier set-up.
  s = Control_State();
  // The argument tuples, from the declared signatures.
  Re<Holder> splitter = Control_splittermovedmethod->HolderOf();
  Re<Holder> consume = Control_consumemethod->HolderOf();
  Re<Holder> cell = Control_contentat2column->HolderOf();
  // Example: for the splitter "((CN)N)" the tail is N (natural) and the head is (CN)
  // (controlnatural); for the cell "(C(NN))" the tail (NN) gives natural2.
  s.natural = Tail(splitter);
  s.string = Tail(consume);
  s.natural2 = Tail(cell);
  s.controlstring = Binder_HolderRT(consume);
  s.controlnaturalstring = Binder_HolderRT(Control_changetextmethod->HolderOf());
  s.controlnatural = Head(splitter);
  s.controlnaturalnatural = Binder_HolderRT(splitter);
  s.controlnaturalnaturalnatural = Binder_HolderRT(Control_selectmethod->HolderOf());
  s.controlnatural2 = Binder_HolderRT(cell);
  s.controlrow = Binder_HolderRT(Control_sortkeyforcolumn->HolderOf());
  s.control = Binder_HolderRT(Control_holder);

  // Unbound optional columns and unbound bags get a null run-time.
  for (const Control_ColumnRow& row : COLUMNS) s.*row.runtime = Binder_ColumnRT(*row.handle);
  for (const Control_BagRow& row : BAGS) s.*row.runtime = Binder_BagRT(*row.handle);
  for (const Control_MethodRow& row : METHODS) {
    // When DropBefore is bound, DropSelectionBefore keeps the null run-time of the fresh state, so
    // SetupExecutors gives it no executor.
    if (row.handle == &Control_dropselectionbeforemethod && !Control_dropbeforemethod.Empty()) continue;
    s.*row.runtime = Binder_MethodRT(*row.handle);
  }

  // Controls are read without the evaluation time slice: an update runs to
  // its end.
  s.foundry = std::make_unique<Control_Foundry>(*s.control);
  // Runs only after every handle has been read. From here on the foundry and the executors work
  // from run-times alone.
  ClearHandles();
  // Qt hands out a free event type, which PendingEvent returns.
  s.pendingevent = QEvent::registerEventType(-1);

  // Installed here; Shutdown puts the defaults back.
  MethodRunTime_hooks.controlinupdate = Control::InUpdate;
  MethodRunTime_hooks.controlempty = Control::Empty;
  // Shutdown removes it again.
  Screen::AddWhatsThisRefresh(Control::UpdateAll);
  Control_InstallNatives();
  Control_ListDelegate::Install();
}

// Must follow Setup, which fills the run-times; a method without a run-time gets no executor.
void Control::SetupExecutors() {
  Control_State& s = Control_state;
  for (const Control_MethodRow& row : METHODS)
    s.*row.executor = Binder_Executor(s.*row.runtime, row.flags);
}

bool Control::Step() {
  Control_State& s = Control_state;
  // False while no foundry exists, that is, before Setup or after Shutdown.
  return s.foundry && s.foundry->Step();
}

bool Control::InUpdate() {
  Control_State& s = Control_state;
  return s.foundry && s.foundry->InUpdate();
}

bool Control::Empty() {
  Control_State& s = Control_state;
  // Without a foundry nothing is pending, so this answers true.
  return !s.foundry || s.foundry->Empty();
}

void Control::UpdateAll() {
  Control_State& s = Control_state;
  if (s.foundry) s.foundry->UpdateAll();
}

void Control::BeforeFlush() {
  Control_State& s = Control_state;
  if (s.foundry) s.foundry->BeforeFlush();
}

void Control::AfterFlush() {
  Control_State& s = Control_state;
  // Without a foundry, neither the segments nor the foundry are touched.
  if (!s.foundry) return;
  // The segments were the commit's: read again, they are made anew.
  Control_Instance::ResetCommonSegments();
  s.foundry->AfterFlush();
}

void Control::Shutdown() {
  Control_State& s = Control_state;
  // Shut-down undoes what Setup installed: the natives, the refresh callback and the hooks.
  Control_RemoveNatives();
  Screen::RemoveWhatsThisRefresh(Control::UpdateAll);
  MethodRunTime_hooks.controlinupdate = MethodRunTime_Hooks::Defaults().controlinupdate;
  MethodRunTime_hooks.controlempty = MethodRunTime_Hooks::Defaults().controlempty;
  // Executors are released first, while the foundry and the run-times still exist.
  for (const Control_MethodRow& row : METHODS) (s.*row.executor).reset();
  // A foundry goes only while its records are saved.
  if (s.foundry && !s.foundry->Flushing()) s.foundry->BeforeFlush();
  // The fresh state destroys the foundry and drops every run-time pointer.
  s = Control_State();
  // Erased again, which also covers binders called after Setup, or a Setup that never ran.
  ClearHandles();
}

// ---------------------------------------------------------------- entry points

int Control::PendingEvent() { return Control_state.pendingevent; }
bool Control::Pending(Control_Instance* instance) { return instance->Pending(); }
QWidget& Control::ToWidget(Control_Instance* instance) { return instance->Widget(); }

void Control::InitFocus(Control_Instance* instance) {
  // Focus goes to the first subcontrol, in subcontrol order, that has a focusable control; null
  // subcontrols are skipped.
  for (unsigned i = 0, n = instance->SubcontrolCount(); i < n; i++) {
    Control_Instance* sub = instance->SubcontrolAt(i);
    if (!sub) continue;
    if (Control_Instance* first = sub->FirstFocusableControl()) {
      first->Widget().setFocus(Qt::ActiveWindowFocusReason);
      return;
    }
  }
  // Reached only when no subcontrol offered one. If the instance does not accept tab focus either,
  // focus is left as it is.
  if (instance->AcceptsTabFocus()) instance->Widget().setFocus(Qt::ActiveWindowFocusReason);
}

Control_Instance* Control::CreateControl(const Recno_Ref& record, bool margins, QWidget* parent) {
  return Control_CreateControl(record, margins, parent, true);
}
