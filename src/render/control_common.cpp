// The shared reads and events of the small control kinds.
#include "render/control_common.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeySequence>
#include <QWidget>

#include "render/control_state.h"
#include "render/gui.h"
#include "render/screen.h"
#include "util/autounlo.h"

void Control_ShowCommon(Control_Instance& instance) {
  Control_State& s = Control_state;
  QWidget& widget = instance.Widget();
  // The tool tip and enabled state are set on every call; the help text is set only while
  // what's-this mode is on, otherwise the earlier one stays.
  widget.setToolTip(Control_EvalText(instance, s.tooltip));
  widget.setEnabled(instance.Eval(s.enabled).GetBoolOrFalse());
  if (Screen::IsInWhatsThisMode()) widget.setWhatsThis(Control_EvalText(instance, s.help));
}

QString Control_EvalText(Control_Instance& instance, ColumnRunTime_Base* column) {
  return Control_QString(instance.Eval(column).GetStringOrEmpty());
}

void Control_ApplyShortcut(QAbstractButton& button, const Recno_Ref& record) {
  AutoUnlocker<String> frame;
  const Recno_Ref value = Control_Direct(Control_state.shortcut, record, true);
  // Without a value, the button's existing shortcut is left as it is.
  if (!value) return;
  button.setShortcut(
      QKeySequence::fromString(Control_QString(value.GetStringOrEmpty()), QKeySequence::PortableText));
}

bool Control_WhatsThisClicked(QEvent* event) {
  // Any other event returns false, so the caller dispatches it normally.
  if (event->type() != QEvent::WhatsThisClicked) return false;
  Gui::HandleWhatsThisClick(event);
  return true;
}
