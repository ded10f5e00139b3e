// The "Window::" built-ins: close, activate, grab, the colour dialog and
// abort-close on a record's window, the views of its position, size, state
// and running flag with their dependency segments, and their hooks in the
// built-in tables.
#include <QColor>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <string>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "render/control_q.h"
#include "render/key.h"
#include "render/window.h"
#include "render/window_inst.h"
#include "render/window_main.h"
#include "render/window_state.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"

namespace {

// The running computation depends on the record's position or size
// segment; its main window, if any.
Window_MainWindowInstance* MainWindow(const Recno_Ref& record) {
  // Gives nullptr when the record has no window; otherwise whatever ToMainWindow returns. The
  // views below treat a null result as having no main window.
  Window_Instance* window = Window_Find(record);
  return window ? window->ToMainWindow() : nullptr;
}
// The segment is read even when window is null, because the static call takes the pointer as it
// is. The callers test for null only afterwards.
Window_MainWindowInstance* ReadPosition(const Recno_Ref& record) {
  Window_MainWindowInstance* window = MainWindow(record);
  Window_MainWindowInstance::ReadPosition(window);
  return window;
}
Window_MainWindowInstance* ReadSize(const Recno_Ref& record) {
  Window_MainWindowInstance* window = MainWindow(record);
  Window_MainWindowInstance::ReadSize(window);
  return window;
}

// Negative coordinates clamp to 0. For example, a window at x = -8 on a screen left of the primary
// one reads as 0.
Natural Pixels(int n) { return Natural(uint32_t(std::max(n, 0))); }

// A String with no storage gives an empty string. The explicit length keeps any embedded zero
// bytes and needs no terminator.
std::string Bytes(const String& s) { return s.Str() ? std::string(s.Str(), s.Length()) : std::string(); }

// The initial colour comes in percent, clamped to 100 and scaled with integer division. For
// example, red 50 gives 50 * 255 / 100 = 127, and red 150 clamps to 100 and gives 255. An invalid
// initial colour leaves the default QColor.
void GetColorOperation(const Recno_Ref& window, const SystemMethod_Color& initial, const String& title) {
  QColor color;
  if (initial.valid)
    color = QColor::fromRgb(int(std::min(initial.red, 100u) * 255 / 100),
                            int(std::min(initial.green, 100u) * 255 / 100),
                            int(std::min(initial.blue, 100u) * 255 / 100));
  Window::GetColor(window, color, Control_QString(title));
}

}  // namespace

// ---------------------------------------------------------------- operations

void Window::Close(const Recno_Ref& record, const String& name) {
  // Closing a deleted window, or a record without one, does nothing.
  Window_Instance* window = Window_Find(record);
  if (!window || window->deleted) return;
  // A window that can delay its close gets "DelayedClose" queued, so the close runs only after the
  // current event handling returns. The message box and the progress dialog both answer false
  // here.
  if (window->CanDelayClose()) {
    QMetaObject::invokeMethod(window->Widget(), "DelayedClose", Qt::QueuedConnection,
                              Q_ARG(QString, Control_QString(name)));
    return;
  }
  window->RequestClose(Key(name));
}

// Windows that are not visible are left as they are, so this never shows a hidden window.
void Window::Activate(const Recno_Ref& record) {
  Window_Instance* window = Window_Find(record);
  if (!window) return;
  QWidget* widget = window->Widget();
  if (!widget->isVisible()) return;
  // Only the minimized bit is cleared, so a maximized or full-screen state survives.
  widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
  widget->show();
  widget->activateWindow();
  widget->raise();
}

// No window means no file and no warning.
void Window::Grab(const Recno_Ref& record, const String& file) {
  Window_Instance* window = Window_Find(record);
  if (!window) return;
  QWidget* widget = window->Widget();
  const std::string path = Bytes(file);
  // The window's own pixels: never an area of the screen, which could show
  // other programs.
  QScreen* screen = widget->screen();
  // A widget without a screen gives a null picture, which takes the warning path below.
  const QPixmap picture = screen ? screen->grabWindow(widget->winId()) : QPixmap();
  if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG")) {
    WriteWarning("Grab write unsuccessful %s", path.c_str());
    return;
  }
  // Reached only after a successful PNG write.
  LowFile_Rescan(path.c_str());
}

// Only a live main window opens the colour dialog. The call is queued, so it runs from the event
// loop and not inside the caller.
void Window::GetColor(const Recno_Ref& record, const QColor& initial, const QString& title) {
  Window_Instance* window = Window_Find(record);
  if (!window || window->deleted || !window->ToMainWindow()) return;
  QMetaObject::invokeMethod(window->Widget(), "DelayedGetColor", Qt::QueuedConnection, Q_ARG(QColor, initial),
                            Q_ARG(QString, title));
}

// ---------------------------------------------------------------- views

Natural Window::XPos(const Recno_Ref& record) {
  // Each view returns 0 when the record has no main window.
  Window_MainWindowInstance* window = ReadPosition(record);
  return window ? Pixels(window->x()) : 0;
}
Natural Window::YPos(const Recno_Ref& record) {
  Window_MainWindowInstance* window = ReadPosition(record);
  return window ? Pixels(window->y()) : 0;
}
// The geometry excludes the window frame; FrameWidth and FrameHeight below include it.
Natural Window::Width(const Recno_Ref& record) {
  Window_MainWindowInstance* window = ReadSize(record);
  return window ? Pixels(window->geometry().width()) : 0;
}
Natural Window::Height(const Recno_Ref& record) {
  Window_MainWindowInstance* window = ReadSize(record);
  return window ? Pixels(window->geometry().height()) : 0;
}
Natural Window::FrameWidth(const Recno_Ref& record) {
  Window_MainWindowInstance* window = ReadSize(record);
  return window ? Pixels(window->frameGeometry().width()) : 0;
}
Natural Window::FrameHeight(const Recno_Ref& record) {
  Window_MainWindowInstance* window = ReadSize(record);
  return window ? Pixels(window->frameGeometry().height()) : 0;
}
// The state is read under the size segment. Its bits are minimized 1, maximized 2, full screen 4
// and active 8; for example, a maximized active window gives 2 | 8 = 10.
Natural Window::State(const Recno_Ref& record) {
  Window_MainWindowInstance* window = ReadSize(record);
  if (!window) return 0;
  const Qt::WindowStates state = window->windowState();
  uint32_t bits = 0;
  if (state & Qt::WindowMinimized) bits |= 1;
  if (state & Qt::WindowMaximized) bits |= 2;
  if (state & Qt::WindowFullScreen) bits |= 4;
  if (window->isActiveWindow()) bits |= 8;
  return Natural(bits);
}
bool Window::Running(const Recno_Ref& record) { return Window_Instance::Running(Window_Find(record)); }

// ---------------------------------------------------------------- hooks

void Window_InstallNatives() {
  // The braces fill the hook tables' members in declaration order, so each list must keep the
  // order of its table's members.
  SystemViewColumn_windowhooks = {Window::XPos,       Window::YPos,        Window::Width, Window::Height,
                                  Window::FrameWidth, Window::FrameHeight, Window::State, Window::Running};
  SystemMethod_windowhooks = {Window::Activate, Window::Close, Window::Grab, Window::AbortClose,
                              GetColorOperation};
}

// Value-initialized tables replace the hooks once the module shuts down.
void Window_RemoveNatives() {
  SystemViewColumn_windowhooks = SystemViewColumn_WindowHooks();
  SystemMethod_windowhooks = SystemMethod_WindowHooks();
}
