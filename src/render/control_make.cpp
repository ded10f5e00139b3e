// Creating and deleting control instances: the kinds by "Control_Type" code
// (every code outside 1 to 30, and 26, is the custom-drawn kind), each made
// by the construction its kind installs, and the string widths the kinds
// size themselves by.
#include <QFontMetrics>
#include <QWidget>
#include <string>

#include "objects/runnable.h"
#include "render/control_bar.h"
#include "render/control_box.h"
#include "render/control_browser.h"
#include "render/control_button.h"
#include "render/control_calendar.h"
#include "render/control_column.h"
#include "render/control_combo.h"
#include "render/control_custom.h"
#include "render/control_date.h"
#include "render/control_grid.h"
#include "render/control_group.h"
#include "render/control_line.h"
#include "render/control_q.h"
#include "render/control_rich.h"
#include "render/control_spin.h"
#include "render/control_split.h"
#include "render/control_stack.h"
#include "render/control_state.h"
#include "render/control_table.h"
#include "render/control_text.h"
#include "render/control_tree.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// Row of the custom-drawn kind. LASTCODE is the highest code with a row of its own, so the table
// has 31 rows.
constexpr Natural CUSTOM = 0;
constexpr Natural LASTCODE = 30;

// By code; row 0 is the custom-drawn kind. The web view's construction
// (25) is installed by the web view library.
Control_Kind Control_kinds[LASTCODE + 1] = {
    {"Control_CustomInstance", Control_MakeCustom},
    {"Control_SplitterInstance", Control_MakeKind<Control_SplitterInstance>},
    {"Control_BoxInstance", Control_MakeBox},
    {"Control_GridInstance", Control_MakeGrid},
    {"Control_TabInstance", Control_MakeTab},
    {"Control_GroupInstance", Control_MakeKind<Control_GroupInstance>},
    {"Control_SpaceInstance", Control_MakeKind<Control_SpaceInstance>},
    {"Control_VariantInstance", Control_MakeVariant},
    {"Control_LabelInstance", Control_MakeKind<Control_LabelInstance>},
    {"Control_TreeInstance", Control_MakeTree},
    {"Control_TableInstance", Control_MakeKind<Control_TableInstance>},
    {"Control_DateTimeEditInstance", Control_MakeKind<Control_DateTimeEditInstance>},
    {"Control_CalendarWidgetInstance", Control_MakeKind<Control_CalendarWidgetInstance>},
    {"Control_ComboBoxInstance", Control_MakeKind<Control_ComboBoxInstance>},
    {"Control_CheckBoxInstance", Control_MakeKind<Control_CheckBoxInstance>},
    {"Control_ProgressBarInstance", Control_MakeKind<Control_ProgressBarInstance>},
    {"Control_SpinBoxInstance", Control_MakeKind<Control_SpinBoxInstance>},
    {"Control_RadioButtonInstance", Control_MakeKind<Control_RadioButtonInstance>},
    {"Control_PushButtonInstance", Control_MakeKind<Control_PushButtonInstance>},
    {"Control_ButtonBoxInstance", Control_MakeKind<Control_ButtonBoxInstance>},
    {"Control_ToolButtonInstance", Control_MakeKind<Control_ToolButtonInstance>},
    {"Control_TextEditInstance", Control_MakeTextEdit},
    {"Control_ScrollBarInstance", Control_MakeKind<Control_ScrollBarInstance>},
    {"Control_LineEditInstance", Control_MakeKind<Control_LineEditInstance>},
    {"Control_ColumnInstance", Control_MakeKind<Control_ColumnInstance>},
    {"Control_WebViewInstance", nullptr},
    {"Control_CustomInstance", Control_MakeCustom},  // 26: not a kind of its own
    {"Control_TabBarInstance", Control_MakeTabBar},
    {"Control_TextBrowserInstance", Control_MakeKind<Control_TextBrowserInstance>},
    {"Control_RichTextEditInstance", Control_MakeRichTextEdit},
    {"Control_CustomPopupButtonInstance", Control_MakeKind<Control_CustomPopupButtonInstance>},
};

// Maps a type code to its table row. For example, 12 gives 12, while 26, 31 and 0 (no type set)
// all give row 0.
Natural Row(Natural code) { return code > LASTCODE || code == 26 ? CUSTOM : code; }

}  // namespace

// Returns a reference into the table, so a later Control_SetKind is seen through it.
const Control_Kind& Control_KindOf(Natural code) { return Control_kinds[Row(code)]; }

// Returns the construction it replaces, so the caller can put it back. Every code that maps to row
// 0 shares one construction, so setting any of them sets them all.
Control_Make Control_SetKind(Natural code, Control_Make make) {
  Control_Kind& kind = Control_kinds[Row(code)];
  Control_Make previous = kind.make;
  kind.make = make;
  return previous;
}

Control_Instance* Control_CreateControl(const Recno_Ref& record, bool margins, QWidget* parent, bool custom) {
  // Read directly; a missing type gives 0 and so the custom-drawn kind.
  const Natural code = Control_Direct(Control_state.type, record, true).GetNaturalOrZero();
  const Control_Kind& kind = Control_KindOf(code);
  // A kind with no construction installed, like row 25 until its library installs one, is reported
  // with its class name, its code and the record's text.
  if (!kind.make) {
    AutoUnlocker<String> frame;
    String text = record ? record->ToString() : String();
    // For example "Control_WebViewInstance (control kind 25)".
    const std::string what = std::string(kind.classname) + " (control kind " + std::to_string(code) + ")";
    // A null Str() is replaced by "" so the string_view never points at null.
    Runnable_NotInstalled(what.c_str(), std::string_view(text.Str() ? text.Str() : "", text.Length()));
  }
  Control_Instance* instance = kind.make(record, margins, parent, custom);
  // Not yet visible: its VisibleUpdate waits for the first show.
  instance->StartUpdateStop();
  return instance;
}

void Control_Delete(Control_Instance* instance) {
  // Null is ignored.
  if (!instance) return;
  // The widget is hidden before the instance and its widget are deleted.
  instance->Widget().hide();
  delete instance;
}

int Control_StringWidth(const QFontMetrics& metrics, const QString& text) {
  // Strings are measured the way the screen module measures them.
  return Screen_StringWidth(metrics, text);
}

// A single character is measured by its advance alone.
int Control_StringWidth(const QFontMetrics& metrics, QChar c) { return metrics.horizontalAdvance(c); }
