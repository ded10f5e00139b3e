// Stand-ins of the dialog factories until the dialog kinds exist: no
// dialog is opened.
#include "render/window_dialog.h"

Window_Instance* Window_CreateMessageBox(const Recno_Ref&, QWidget*) { return nullptr; }
Window_Instance* Window_CreateProgressDialog(const Recno_Ref&, QWidget*) { return nullptr; }
