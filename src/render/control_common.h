// The common control parts, what the small control kinds share in their updates
// and events: the leaf kinds' frame (widget and instance in one, without
// subcontrols), the common columns a visible control shows (tool tip, enabled
// state, the help text in what's-this mode), a button's shortcut, the
// what's-this link clicks, and the string of a column's value as Qt shows it.
#pragma once

#include <QString>

#include "render/control_q.h"

class QAbstractButton;
class QEvent;
class QFocusEvent;
class QShowEvent;

// A control kind over the Qt widget W without subcontrols: the skipped
// visible update runs when it is shown, and the instance withdraws from
// the pending protocol as it goes. With FOCUSKEYS the program hears of
// focus changes (FOCUSIN, FOCUSOUT) before Qt handles them.
template <class W, bool FOCUSKEYS = false>
class Control_Leaf : public W, public Control_Instance {
 public:
  Control_Leaf(const Recno_Ref& record, QWidget* parent) : W(parent), Control_Instance(record) {}
  ~Control_Leaf() override { BeforeDestruction(); }

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }

 protected:
  void showEvent(QShowEvent* event) override {
    AboutToShow();
    W::showEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    if constexpr (FOCUSKEYS) ProcessFocusEvent(true);
    W::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    if constexpr (FOCUSKEYS) ProcessFocusEvent(false);
    W::focusOutEvent(event);
  }
};

// "Control_ToolTip", "Control_Enabled" (disabled without value) and, while
// what's-this mode is on, "Control_Help", read in the instance's update.
void Control_ShowCommon(Control_Instance& instance);
// The column's string for the instance's record (empty without value); a
// pending value marks the update pending.
QString Control_EvalText(Control_Instance& instance, ColumnRunTime_Base* column);
// The widget's own size policy with a stretch of 1 along its direction.
void Control_MainStretch(Control_Instance& instance, bool vertical);
// "Control_Shortcut" read directly (no dependency), in Qt's portable text
// form, set on the button when it has a value.
void Control_ApplyShortcut(QAbstractButton& button, const Recno_Ref& record);
// A what's-this link click is handed to the GUI facade: true when the
// event was one (it is then handled).
bool Control_WhatsThisClicked(QEvent* event);

// The construction of a kind whose instance takes only its record and
// parent widget, for the creation table.
template <class T>
Control_Instance* Control_MakeKind(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new T(record, parent);
}
