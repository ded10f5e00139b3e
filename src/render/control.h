// Widget controls: the module through which the shell drives them. It binds
// the reserved "Control" objects while the program loads (each binder checks
// the object's typing: a mismatch is fatal, reason 6, with one line per
// check), turns them into run-times and executors at set-up, keeps the
// foundry "CONTROL" of the control instances (render/control_q.h), and
// offers the window module, the GUI services and the built-ins their entry
// points: creating a window's content control, its pending state and
// initial focus, refreshing every control, following the focus, and the
// "Control::" natives.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class Control_Instance;
class QWidget;

class Control {
 public:
  // ---------------------------------------------------------- binders
  // "Control_ActiveChanged"
  static void ActiveChangedMethod(Re<Method> method);
  // "Control_Active"
  static void ActiveColumn(Re<Column> column);
  // "Control_CanDropBefore"
  static void CanDropBeforeColumn(Re<Column> column);
  // "Control_CanDropSelectionBefore"
  static void CanDropSelectionBeforeColumn(Re<Column> column);
  // "Control_CanEditAt"
  static void CanEditAtColumn(Re<Column> column);
  // "Control_CanReorderColumns"
  static void CanReorderColumnsColumn(Re<Column> column);
  // "Control_CanToggleAt"
  static void CanToggleAtColumn(Re<Column> column);
  // "Control_ChangeText"
  static void ChangeTextMethod(Re<Method> method);
  // "Control_ChangeValue"
  static void ChangeValueMethod(Re<Method> method);
  // "Control_ClearCurrent"
  static void ClearCurrentMethod(Re<Method> method);
  // "Control_ClearValue"
  static void ClearValueMethod(Re<Method> method);
  // "Control_CollapsibleAt"
  static void CollapsibleAtColumn(Re<Column> column);
  // "Control_Consume"
  static void ConsumeMethod(Re<Method> method);
  // "Control_ConsumesEnter"
  static void ConsumesEnterColumn(Re<Column> column);
  // "Control_ConsumesEscape"
  static void ConsumesEscapeColumn(Re<Column> column);
  // "Control_Content2"
  static void Content2Column(Re<Column> column);
  // "Control_ContentAt2"
  static void ContentAt2Column(Re<Column> column);
  // "Control_ContentAt"
  static void ContentAtColumn(Re<Column> column);
  // "Control_Content"
  static void ContentColumn(Re<Column> column);
  // "Control"
  static void ControlHolder(Re<Holder> holder);
  // "Control_Count2"
  static void Count2Column(Re<Column> column);
  // "Control_Count"
  static void CountColumn(Re<Column> column);
  // "Control_CurrentColumn"
  static void CurrentColumnColumn(Re<Column> column);
  // "Control_CurrentRow"
  static void CurrentRowColumn(Re<Column> column);
  // "Control_CustomTab"
  static void CustomTabColumn(Re<Column> column);
  // "Control_DragMoveBefore"
  static void DragMoveBeforeMethod(Re<Method> method);
  // "Control_DropBefore"
  static void DropBeforeMethod(Re<Method> method);
  // "Control_DropSelectionBefore"
  static void DropSelectionBeforeMethod(Re<Method> method);
  // "Control_Empty"
  static void EmptyColumn(Re<Column> column);
  // "Control_Enabled"
  static void EnabledColumn(Re<Column> column);
  // "Control_ExpandedRows"
  static void ExpandedRowsBag(Re<Bag> bag);
  // "Control_Flags"
  static void FlagsColumn(Re<Column> column);
  // "Control_Focusable"
  static void FocusableColumn(Re<Column> column);
  // "Control_Font"
  static void FontColumn(Re<Column> column);
  // "Control_Header"
  static void HeaderColumn(Re<Column> column);
  // "Control_HelpAt"
  static void HelpAtColumn(Re<Column> column);
  // "Control_Help"
  static void HelpColumn(Re<Column> column);
  // "Control_Icon"
  static void IconColumn(Re<Column> column);
  // "Control_InsertRemove"
  static void InsertRemoveMethod(Re<Method> method);
  // "Control_IsDefault"
  static void IsDefaultColumn(Re<Column> column);
  // "Control_IsHolidayAt"
  static void IsHolidayAtColumn(Re<Column> column);
  // "Control_IsSortKeyDescending"
  static void IsSortKeyDescendingColumn(Re<Column> column);
  // "Control_LabelAt"
  static void LabelAtColumn(Re<Column> column);
  // "Control_Label"
  static void LabelColumn(Re<Column> column);
  // "Control_LeaveDrag"
  static void LeaveDragMethod(Re<Method> method);
  // "Control_MakeCurrent"
  static void MakeCurrentMethod(Re<Method> method);
  // "Control_Master"
  static void MasterColumn(Re<Column> column);
  // "Control_MaxColumns"
  static void MaxColumnsColumn(Re<Column> column);
  // "Control_MaxRows"
  static void MaxRowsColumn(Re<Column> column);
  // "Control_Menu"
  static void MenuColumn(Re<Column> column);
  // "Control_MovedAt"
  static void MovedAtMethod(Re<Method> method);
  // "Control_MultiLineAt"
  static void MultiLineAtColumn(Re<Column> column);
  // "Control_PopUpEditorAt"
  static void PopUpEditorAtColumn(Re<Column> column);
  // "Control_PositionAt"
  static void PositionAtColumn(Re<Column> column);
  // "Control_RowAt"
  static void RowAtColumn(Re<Column> column);
  // "Control_Rows"
  static void RowsBag(Re<Bag> bag);
  // "Control_ScrollBarPolicy"
  static void ScrollBarPolicyColumn(Re<Column> column);
  // "Control_Select"
  static void SelectMethod(Re<Method> method);
  // "Control_Selectable"
  static void SelectableColumn(Re<Column> column);
  // "Control_Shortcut"
  static void ShortcutColumn(Re<Column> column);
  // "Control_ShowHorizontalGrid"
  static void ShowHorizontalGridColumn(Re<Column> column);
  // "Control_ShowVerticalGrid"
  static void ShowVerticalGridColumn(Re<Column> column);
  // "Control_SizeHintAt"
  static void SizeHintAtColumn(Re<Column> column);
  // "Control_SortKeyFor"
  static void SortKeyForColumn(Re<Column> column);
  // "Control_SplitterMoved"
  static void SplitterMovedMethod(Re<Method> method);
  // "Control_Style"
  static void StyleColumn(Re<Column> column);
  // "Control_ToggleAt"
  static void ToggleAtMethod(Re<Method> method);
  // "Control_ToolTip"
  static void ToolTipColumn(Re<Column> column);
  // "Control_Type"
  static void TypeColumn(Re<Column> column);
  // "Control_ValueAt"
  static void ValueAtColumn(Re<Column> column);
  // "Control_Value"
  static void ValueColumn(Re<Column> column);
  // "Control_XMinSize"
  static void XMinSizeColumn(Re<Column> column);
  // "Control_XOffsetChanged"
  static void XOffsetChangedMethod(Re<Method> method);
  // "Control_XOffset"
  static void XOffsetColumn(Re<Column> column);
  // "Control_XWeight"
  static void XWeightColumn(Re<Column> column);
  // "Control_YMinSize"
  static void YMinSizeColumn(Re<Column> column);
  // "Control_YOffsetChanged"
  static void YOffsetChangedMethod(Re<Method> method);
  // "Control_YOffset"
  static void YOffsetColumn(Re<Column> column);
  // "Control_YWeight"
  static void YWeightColumn(Re<Column> column);
  // The holder is the one bound as "Control" (false until bound).
  static bool IsControl(Re<Holder> holder);

  // ---------------------------------------------------------- lifecycle

  // Run-times, the foundry and the pending event type; a required name left
  // unbound ends set-up (reason 6). The executors; one step of the foundry;
  // around a commit; shut-down (the foundry goes while it is flushing).
  static void Setup();
  static void SetupExecutors();
  static bool Step();
  static void BeforeFlush();
  static void AfterFlush();
  static void Shutdown();
  // An instance is inside its update (false without foundry); no control
  // record waits for one.
  static bool InUpdate();
  static bool Empty();
  // Every instance is read again (entering what's-this mode: help texts).
  static void UpdateAll();

  // ---------------------------------------------------------- entry points

  // The event type a control tree sends its window when its pending state
  // flips.
  static int PendingEvent();
  static bool Pending(Control_Instance* instance);
  static QWidget& ToWidget(Control_Instance* instance);
  // Initial keyboard focus: the first subcontrol that has a focusable
  // control, else the instance itself when it takes tab focus.
  static void InitFocus(Control_Instance* instance);
  // A window's content (margins true) or status-bar control (false).
  static Control_Instance* CreateControl(const Recno_Ref& record, bool margins, QWidget* parent);
  // The application's focus moved away from or to the widget (null for
  // none): every control on its parent chain whose focus was read is read
  // again.
  static void FocusTransferred(QWidget* widget);

  // ---------------------------------------------------------- natives

  // Views of a control record: its live property, read as a dependency of
  // the running computation; the neutral value without instance.
  static Natural Width(const Recno_Ref& control);
  static Natural Height(const Recno_Ref& control);
  static Natural CurrentIndent(const Recno_Ref& control);
  static bool HasFocus(const Recno_Ref& control);
  static bool HasSelection(const Recno_Ref& control);
  static bool IsDirty(const Recno_Ref& control);
  static String CurrentFont(const Recno_Ref& control);
  static String CurrentForeground(const Recno_Ref& control);
  static String CurrentBackground(const Recno_Ref& control);
  static String CurrentAlignment(const Recno_Ref& control);
  static String CurrentAnchorHref(const Recno_Ref& control);
  static String CurrentListStyle(const Recno_Ref& control);
  // Actions on a control record's instance; nothing without one.
  static void SelectAll(const Recno_Ref& control);
  static void ClearFormat(const Recno_Ref& control);
  static void PasteAsPlainText(const Recno_Ref& control);
  static void SetCurrentFont(const Recno_Ref& control, const String& value);
  static void SetCurrentForeground(const Recno_Ref& control, const String& value);
  static void SetCurrentBackground(const Recno_Ref& control, const String& value);
  static void SetCurrentAlignment(const Recno_Ref& control, const String& value);
  static void SetCurrentAnchorHref(const Recno_Ref& control, const String& value);
  static void SetCurrentListStyle(const Recno_Ref& control, const String& value);
  static void InsertImage(const Recno_Ref& control, const String& image);
  // One-based column, indent and flags, passed on less one.
  static void Edit(const Recno_Ref& control, Natural column);
  static void SetCurrentIndent1(const Recno_Ref& control, Natural indent);
  static void Find(const Recno_Ref& control, const String& text, Natural flags);
  static void GoTo(const Recno_Ref& control, const Recno_Ref& row, Natural column);
  // The key of a name, queued for the record through the GUI facade: it is
  // delivered by the key protocol once it can be, with or without instance.
  static void Postpone(const Recno_Ref& control, const String& name);
  // The control takes the keyboard focus; without instance a focus key is
  // queued for it.
  static void Focus(const Recno_Ref& control);
  static void ShowToolTip(const Recno_Ref& control, Natural x, Natural y, const String& text);
};

extern Re2<Method> Control_activechangedmethod;
extern Re2<Column> Control_activecolumn;
extern Re2<Column> Control_candropbeforecolumn;
extern Re2<Column> Control_candropselectionbeforecolumn;
extern Re2<Column> Control_caneditatcolumn;
extern Re2<Column> Control_canreordercolumnscolumn;
extern Re2<Column> Control_cantoggleatcolumn;
extern Re2<Method> Control_changetextmethod;
extern Re2<Method> Control_changevaluemethod;
extern Re2<Method> Control_clearcurrentmethod;
extern Re2<Method> Control_clearvaluemethod;
extern Re2<Column> Control_collapsibleatcolumn;
extern Re2<Method> Control_consumemethod;
extern Re2<Column> Control_consumesentercolumn;
extern Re2<Column> Control_consumesescapecolumn;
extern Re2<Column> Control_content2column;
extern Re2<Column> Control_contentat2column;
extern Re2<Column> Control_contentatcolumn;
extern Re2<Column> Control_contentcolumn;
extern Re2<Holder> Control_holder;
extern Re2<Column> Control_count2column;
extern Re2<Column> Control_countcolumn;
extern Re2<Column> Control_currentcolumncolumn;
extern Re2<Column> Control_currentrowcolumn;
extern Re2<Column> Control_customtabcolumn;
extern Re2<Method> Control_dragmovebeforemethod;
extern Re2<Method> Control_dropbeforemethod;
extern Re2<Method> Control_dropselectionbeforemethod;
extern Re2<Column> Control_emptycolumn;
extern Re2<Column> Control_enabledcolumn;
extern Re2<Bag> Control_expandedrowsbag;
extern Re2<Column> Control_flagscolumn;
extern Re2<Column> Control_focusablecolumn;
extern Re2<Column> Control_fontcolumn;
extern Re2<Column> Control_headercolumn;
extern Re2<Column> Control_helpatcolumn;
extern Re2<Column> Control_helpcolumn;
extern Re2<Column> Control_iconcolumn;
extern Re2<Method> Control_insertremovemethod;
extern Re2<Column> Control_isdefaultcolumn;
extern Re2<Column> Control_isholidayatcolumn;
extern Re2<Column> Control_issortkeydescendingcolumn;
extern Re2<Column> Control_labelatcolumn;
extern Re2<Column> Control_labelcolumn;
extern Re2<Method> Control_leavedragmethod;
extern Re2<Method> Control_makecurrentmethod;
extern Re2<Column> Control_mastercolumn;
extern Re2<Column> Control_maxcolumnscolumn;
extern Re2<Column> Control_maxrowscolumn;
extern Re2<Column> Control_menucolumn;
extern Re2<Method> Control_movedatmethod;
extern Re2<Column> Control_multilineatcolumn;
extern Re2<Column> Control_popupeditoratcolumn;
extern Re2<Column> Control_positionatcolumn;
extern Re2<Column> Control_rowatcolumn;
extern Re2<Bag> Control_rowsbag;
extern Re2<Column> Control_scrollbarpolicycolumn;
extern Re2<Method> Control_selectmethod;
extern Re2<Column> Control_selectablecolumn;
extern Re2<Column> Control_shortcutcolumn;
extern Re2<Column> Control_showhorizontalgridcolumn;
extern Re2<Column> Control_showverticalgridcolumn;
extern Re2<Column> Control_sizehintatcolumn;
extern Re2<Column> Control_sortkeyforcolumn;
extern Re2<Method> Control_splittermovedmethod;
extern Re2<Column> Control_stylecolumn;
extern Re2<Method> Control_toggleatmethod;
extern Re2<Column> Control_tooltipcolumn;
extern Re2<Column> Control_typecolumn;
extern Re2<Column> Control_valueatcolumn;
extern Re2<Column> Control_valuecolumn;
extern Re2<Column> Control_xminsizecolumn;
extern Re2<Method> Control_xoffsetchangedmethod;
extern Re2<Column> Control_xoffsetcolumn;
extern Re2<Column> Control_xweightcolumn;
extern Re2<Column> Control_yminsizecolumn;
extern Re2<Method> Control_yoffsetchangedmethod;
extern Re2<Column> Control_yoffsetcolumn;
extern Re2<Column> Control_yweightcolumn;
