// The dialog windows: the message box and the progress
// dialog. The window module opens them through these factories; each
// returns the new instance, registered for the record and not yet read
// (the caller runs its first update), or null when the kind is not
// available.
#pragma once

#include "type/recno.h"

class QWidget;
class Window_Instance;

Window_Instance* Window_CreateMessageBox(const Recno_Ref& window, QWidget* parent);
Window_Instance* Window_CreateProgressDialog(const Recno_Ref& window, QWidget* parent);
