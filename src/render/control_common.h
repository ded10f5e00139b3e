// What the small control kinds share in their updates and events: the
// common columns a visible control shows (tool tip, enabled state, the help
// text in what's-this mode), a button's shortcut, the what's-this link
// clicks, and the string of a column's value as Qt shows it.
#pragma once

#include <QString>

#include "render/control_q.h"

class QAbstractButton;
class QEvent;

// "Control_ToolTip", "Control_Enabled" (disabled without value) and, while
// what's-this mode is on, "Control_Help", read in the instance's update.
void Control_ShowCommon(Control_Instance& instance);
// The column's string for the instance's record (empty without value); a
// pending value marks the update pending.
QString Control_EvalText(Control_Instance& instance, ColumnRunTime_Base* column);
// "Control_Shortcut" read directly (no dependency), in Qt's portable text
// form, set on the button when it has a value.
void Control_ApplyShortcut(QAbstractButton& button, const Recno_Ref& record);
// A what's-this link click is handed to the GUI facade: true when the
// event was one (it is then handled).
bool Control_WhatsThisClicked(QEvent* event);
