// The main window: construction with content, bars, status controls and
// idle timers; its updates, the close check and close paths, the colour
// dialog, the "F12" prompt, idle ticks, the segments of the window views
// and the opening statistics.
#include "render/window_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <vector>

#include "error/errors.h"
#include "render/control.h"
#include "render/control_line.h"
#include "render/control_q.h"
#include "render/gui.h"
#include "render/gui_shell.h"
#include "render/key.h"
#include "render/menu.h"
#include "render/screen.h"
#include "render/window_dialog.h"
#include "render/window_state.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/mainmode.h"
#include "util/startup.h"
#include "util/timer.h"

// Segments for view reads made without a main window; zero until first read.
Depend_PrimarySegment Window_MainWindowInstance::commonposprimary = 0;
Depend_PrimarySegment Window_MainWindowInstance::commonsizeprimary = 0;
// Opening counters filled by AboutToShow, printed and zeroed by WriteStatistics.
uint32_t Window_MainWindowInstance::opened_before4s = 0;
uint32_t Window_MainWindowInstance::opened_between4and8s = 0;
uint32_t Window_MainWindowInstance::opened_between8and12s = 0;
uint32_t Window_MainWindowInstance::opened_after12s = 0;
uint32_t Window_MainWindowInstance::opened_pending = 0;

namespace {

// Milliseconds after construction at which TimeOut lets the window show even while its content is
// pending.
constexpr int TIMEOUT = 16000;
// The period of every idle timer, in milliseconds.
constexpr int IDLEPERIOD = 500;

QString DefaultAskUrl(QWidget* parent, bool* accepted) {
  return QInputDialog::getText(parent, QStringLiteral("F12"), QStringLiteral("URL:"), QLineEdit::Normal,
                               QString(), accepted);
}
void DefaultBeep() { QApplication::beep(); }

// Replaced through Window_SetF12Seams.
Window_AskUrl askurl = DefaultAskUrl;
Window_Beep beep = DefaultBeep;

// A static read of the window's column (no dependency).
Recno_Ref Direct(ColumnRunTime_Base* column, const Recno_Ref& record) {
  if (!column || !record) return Recno_Ref();
  return column->GetStatic2(record, nullptr);
}

// False only on the first call and true afterwards, so the application icon is installed once.
bool IconSet() {
  static bool set = false;
  if (set) return true;
  set = true;
  return false;
}

// The answer to a close message may have had to wait in the queue of events
// (its step's time spent): the close is decided once the program took it,
// the main loop's steps retrying it meanwhile. False when it cannot arrive
// while the close check runs (no step runs inside a consumer, nor once an
// exit is requested), or when it still waits past the queue's give-up time
// (no step ran to give it up): the close is then refused, never decided
// without it.
bool AnswerTaken(const QPointer<QWidget>& asked, Window_Instance& box) {
  // The loop ends true when the box widget is gone or its pendingcloses reached zero.
  // WaitForMoreEvents blocks until an event comes, and the 100 ms timer makes sure the limit and
  // InConsume checks still run.
  QElapsedTimer waited;
  waited.start();
  // Wakes the wait when no other event comes.
  QTimer wake;
  wake.start(100);
  // A second past the give-up time leaves the step that gives it up its turn.
  const qint64 limit = qint64(Gui::GIVEUP) + 1000;
  while (asked && box.pendingcloses > 0) {
    if (Gui::InConsume() || GuiShell_ExitRequested() || waited.elapsed() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace

void Window_SetF12Seams(Window_AskUrl ask, Window_Beep b) {
  // A null argument restores the default.
  askurl = ask ? ask : DefaultAskUrl;
  beep = b ? b : DefaultBeep;
}


Window_MainWindow::Window_MainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

Window_Instance* Window_CreateMainWindow(const Recno_Ref& window, QWidget* parent, Natural width,
                                         Natural height, Natural x, Natural y, Natural state) {
  // Registration in the foundry happens in the Window_Instance constructor.
  return new Window_MainWindowInstance(window, parent, width, height, x, y, state);
}

// ---------------------------------------------------------------- construction

Window_MainWindowInstance::Window_MainWindowInstance(const Recno_Ref& record, QWidget* parent, Natural width,
                                                     Natural height, Natural x, Natural y, Natural state)
    : Window_MainWindow(parent, parent ? Qt::Dialog : Qt::Window), Window_Instance(record) {
  Window_State& s = Window_state;
  AutoUnlocker<String> frame;
  // With a parent the window is a dialog that blocks only its own parent.
  if (parent) setWindowModality(Qt::WindowModal);

  const Recno_Ref contentrecord = Direct(s.content, record);
  if (contentrecord) {
    content = Control::CreateControl(contentrecord, true, nullptr);
    if (content) {
      QWidget& widget = Control::ToWidget(content);
      // With WINDOW_SCROLL the content sits in a resizable scroll area instead of directly in the
      // window.
      if (Window_Flags(record) & WINDOW_SCROLL) {
        auto* area = new QScrollArea;
        area->setWidget(&widget);
        area->setWidgetResizable(true);
        // Tab moves between the controls; the area follows the focus.
        area->setFocusPolicy(Qt::NoFocus);
        setCentralWidget(area);
      } else {
        setCentralWidget(&widget);
      }
    }
  }

  const Recno_Ref menubar = Direct(s.menubar, record);
  // Escape closes the window only when it has no menu bar.
  processescape = !menubar;
  if (menubar) setMenuBar(Menu::CreateMenuBar(menubar, this));
  if (const Recno_Ref toolbar = Direct(s.toolbar, record))
    addToolBar(Menu::CreateToolBar(toolbar, this, false));
  if (s.othertoolbars) {
    // The other tool bars are looked up under the pair of the record and the number 1.
    const Recno_Ref first = s.toolbarpair->CreateBuild(record, s.natural->CreateNatural(1));
    if (const Recno_Ref other = Direct(s.othertoolbars, first))
      addToolBar(Qt::LeftToolBarArea, Menu::CreateToolBar(other, this, true));
  }

  const Recno_Ref left = Direct(s.leftstatus, record);
  const Recno_Ref right = Direct(s.rightstatus, record);
  if (left || right) {
    // Removes the frame around each status item.
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0 }"));
    if (left)
      if (Control_Instance* control = Control::CreateControl(left, false, nullptr))
        statusBar()->addWidget(&Control::ToWidget(control), 1);
    if (right)
      if (Control_Instance* control = Control::CreateControl(right, false, nullptr))
        statusBar()->addPermanentWidget(&Control::ToWidget(control), 0);
  }

  // One timer per idle step, with ids kept in creation order; timerEvent passes the position plus
  // one, so the first timer sends 1.
  const uint32_t idle = uint32_t(Direct(s.idlesteps, record).GetNaturalOrZero());
  for (uint32_t i = 0; i < idle; i++) timers.push_back(startTimer(IDLEPERIOD, Qt::CoarseTimer));

  // ApplyFirstShowGeometry reads values at or above WINDOW_NONE as not given.
  suggestedpos = QRect(int(x), int(y), int(width), int(height));
  // Bit 4 wins over bit 2: state 6 gives full screen.
  if (uint32_t(state) & 4)
    suggestedstate = Qt::WindowFullScreen | Qt::WindowActive;
  else if (uint32_t(state) & 2)
    suggestedstate = Qt::WindowMaximized | Qt::WindowActive;
  else
    suggestedstate = Qt::WindowActive;

  // A new main window changes position and size views that asked without a window.
  Signal(commonposprimary);
  Signal(commonsizeprimary);
  // The creation time that AboutToShow compares against for the statistics.
  createnow2 = Alarm::Now2();

  // Qt drops a single shot whose context object is destroyed, so a window closed early gets no
  // time-out.
  QTimer::singleShot(TIMEOUT, this, &Window_MainWindow::TimeOut);
  auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
  // The shortcut fires only while this window is active.
  f12->setContext(Qt::WindowShortcut);
  connect(f12, &QShortcut::activated, this, &Window_MainWindow::F12Activated);
}

Window_MainWindowInstance::~Window_MainWindowInstance() {
  if (!Main_InPrematureClose()) {
    // Top-level children are moved to this window's parent before Qt would delete them with it.
    Window_AboutToBeDestroyed(this);
    Signal(posprimary);
    Signal(sizeprimary);
  }
  // Cleared so the active window never points at a destroyed one.
  if (Window_state.activewindow == this) Window_state.activewindow = nullptr;
  // The content and status controls are children of this widget: they go
  // now, while the window instance is whole.
  delete centralWidget();
  content = nullptr;
}

// ---------------------------------------------------------------- updates

void Window_MainWindowInstance::HiddenUpdate() {
  Window_State& s = Window_state;
  // Only the dependency matters here: a change of the close message reruns the update, and
  // CanClose reads the value again.
  Get(*s.closemessage);
  if (Timer::IsOff()) return;
  UpdateVisibility();
}

void Window_MainWindowInstance::VisibleUpdate() {
  Window_State& s = Window_state;
  // A null value follows the platform style; otherwise true gives text under the icon and false
  // gives the icon alone.
  const Recno_Ref big = Get(*s.bigtoolbar);
  if (Timer::IsOff()) return;
  if (!big)
    setToolButtonStyle(Qt::ToolButtonFollowStyle);
  else
    setToolButtonStyle(big.GetBoolOrFalse() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);

  const String icon = Get(*s.icon).GetStringOrEmpty();
  if (Timer::IsOff()) return;
  if (icon.Length() > 0) {
    setWindowIcon(QIcon(Screen_GetImage(icon)));
  } else if (!IconSet()) {
    QIcon application;
    for (const char* name : {":/icon16.png", ":/icon32.png", ":/icon48.png", ":/icon256.png"})
      application.addFile(QString::fromLatin1(name));
    QApplication::setWindowIcon(application);
  }

  const bool modified = Get(*s.modified).GetBoolOrFalse();
  if (Timer::IsOff()) return;
  setWindowModified(modified);
  UpdateTitle();
}

void Window_MainWindowInstance::AboutToShow() {
  if (content && Control::Pending(content)) {
    opened_pending++;
  } else {
    // Computed in unsigned 32 bits so a wrapped clock still gives the difference: created at 1000
    // and shown at 6500 gives 5500, the 4 to 8 bucket.
    const uint32_t elapsed = uint32_t(Alarm::Now2()) - uint32_t(createnow2);
    if (elapsed <= 4000)
      opened_before4s++;
    else if (elapsed <= 8000)
      opened_between4and8s++;
    else if (elapsed <= 12000)
      opened_between8and12s++;
    else
      opened_after12s++;
  }
  // Initial focus is set only when nothing has taken focus yet.
  if (!focusWidget() && content) Control::InitFocus(content);
  setUnifiedTitleAndToolBarOnMac(true);
}

void Window_MainWindowInstance::AfterFlush() {
  // The segment ids are dropped, and the next read makes new ones.
  posprimary = sizeprimary = 0;
  ResetCommonSegments();
  Window_Instance::AfterFlush();
}

// ---------------------------------------------------------------- close protocol

bool Window_MainWindowInstance::CanClose() {
  Window_State& s = Window_state;
  QPointer<QWidget> self(this);
  // Reset here; during this check the program may set it to refuse the close.
  s.closeaborted = false;
  // incloseall is set while the other windows run their own close checks, so they do not start a
  // second close-all.
  if (!s.incloseall && Direct(s.closeall, GetRecno()).GetBoolOrFalse()) {
    // Closing one may delete others (a close message the program stops):
    // every window is guarded before the first close.
    std::vector<QPointer<QWidget>> others;
    // Every window is held in a QPointer first, because closing one may delete another.
    for (QWidget* other : QApplication::topLevelWidgets()) others.emplace_back(other);
    for (const QPointer<QWidget>& other : others) {
      if (!other || other == this || !other->isVisible()) continue;
      s.incloseall = true;
      other->close();
      s.incloseall = false;
      // One refused close, or this window deleted meanwhile, refuses the whole close.
      if (s.closeaborted) return false;
      if (!self) return false;
    }
  }
  {
    AutoUnlocker<String> frame;
    Recno_Ref message;
    // The close message is read inside a step of the window's own.
    Start();
    message = Get(*s.closemessage);
    Stop();
    if (message) {
      // When no box can be made, the close goes on without asking.
      Window_Instance* box = Window_CreateMessageBox(message, this);
      if (box) {
        QPointer<QWidget> asked(box->Widget());
        box->StartUpdateStop();
        // Idle ticks go on meanwhile: the program may answer the box from
        // them.
        if (auto* dialog = qobject_cast<QDialog*>(box->Widget())) dialog->exec();
        if (!AnswerTaken(asked, *box)) return false;
      }
    }
  }
  // The nested loops may have deleted this window.
  if (!self) return false;
  return !s.closeaborted;
}

void Window_MainWindowInstance::closeEvent(QCloseEvent* event) {
  QPointer<QWidget> self(this);
  // Accepting lets Qt hide the window, and the CLOSE key goes to the program; pendingcloses keeps
  // UpdateVisibility from showing it again meanwhile.
  if (CanClose() && self) {
    event->accept();
    RequestClose(Key(Key::CLOSE, false, false, false));
  } else {
    event->ignore();
  }
}

void Window_MainWindowInstance::DelayedClose(QString name) {
  AutoUnlocker<String> frame;
  QPointer<QWidget> self(this);
  if (deleted) return;
  // deleted is checked again because CanClose runs nested event loops.
  if (CanClose() && self && !deleted) RequestClose(Key(String(name)));
}

void Window_MainWindowInstance::keyPressEvent(QKeyEvent* event) {
  if (processescape && event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void Window_MainWindowInstance::DelayedGetColor(QColor initial, QString title) {
  if (deleted) return;
  QPointer<QWidget> self(this);
  // While modal, timerEvent drops the idle ticks.
  GuiShell_EnterModal();
  const QColor chosen = QColorDialog::getColor(initial, this, title);
  GuiShell_LeaveModal();
  if (!self || deleted) return;
  // A cancel is sent as Escape, and a chosen colour as a key named by its hex RGB form.
  if (!chosen.isValid())
    RequestClose(Key(Key::ESCAPE, false, false, false));
  else
    RequestClose(Key(0, chosen.name(QColor::HexRgb).toStdString()));
}

void Window_MainWindowInstance::F12Activated() {
  if (deleted) return;
  QPointer<QWidget> self(this);
  QPointer<QWidget> focus = QApplication::focusWidget();
  bool accepted = false;
  const QString answer = askurl(this, &accepted);
  if (!self || deleted) return;
  // Text without the link prefix beeps only when it was accepted and not empty; a cancel stays
  // silent.
  if (!answer.startsWith(QStringLiteral("tenvale:"))) {
    if (accepted && !answer.isEmpty()) beep();
    return;
  }
  const QByteArray url = answer.toUtf8();
  // A focused line edit with a completer takes the link itself.
  if (auto* edit = qobject_cast<Control_LineEdit*>(focus.data()); edit && edit->HasCompleter()) {
    edit->UrlEntered(url);
    return;
  }
  Gui::FollowLink(url);
}

void Window_MainWindowInstance::TimeOut() { MarkTimedOut(); }

// ---------------------------------------------------------------- events

QMenu* Window_MainWindowInstance::createPopupMenu() {
  Window_State& s = Window_state;
  AutoUnlocker<String> frame;
  // Without a context menu column value, Qt shows no menu.
  const Recno_Ref menu = Direct(s.contextmenu, GetRecno());
  if (!menu) return nullptr;
  return Menu::Q(Menu::CreateMenu(menu, this));
}

void Window_MainWindowInstance::customEvent(QEvent* event) {
  // The content's pending state changed, so the window may now be shown.
  if (event->type() == QEvent::Type(Control::PendingEvent())) {
    if (deleted) return;
    // The notification arrives inside a control's update: a read step of
    // the window's own.
    AutoUnlocker<String> frame;
    Start();
    UpdateVisibility();
    Stop();
    return;
  }
  QMainWindow::customEvent(event);
}

void Window_MainWindowInstance::resizeEvent(QResizeEvent* event) {
  // Views that read the size are woken; moves, state changes and activation likewise wake their
  // segments.
  Signal(sizeprimary);
  QMainWindow::resizeEvent(event);
}

void Window_MainWindowInstance::moveEvent(QMoveEvent* event) {
  Signal(posprimary);
  QMainWindow::moveEvent(event);
}

void Window_MainWindowInstance::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) Signal(sizeprimary);
  QMainWindow::changeEvent(event);
}

bool Window_MainWindowInstance::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      // Activation changes are reported on the size segment too.
      Signal(sizeprimary);
      break;
    case QEvent::EnterWhatsThisMode:
    case QEvent::LeaveWhatsThisMode:
      Startable::StartAll();
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void Window_MainWindowInstance::timerEvent(QTimerEvent* event) {
  Window_State& s = Window_state;
  for (size_t i = 0; i < timers.size(); i++) {
    if (timers[i] != event->timerId()) continue;
    // Ticks are dropped while modal or after deletion.
    if (GuiShell_IsModal() || deleted) break;
    AutoUnlocker<String> frame;
    QPointer<QWidget> self(this);
    // The program sees this window as active during the idle step; it is cleared afterwards only
    // if no one replaced it.
    s.activewindow = this;
    if (s.idleexecutor) {
      const Recno_Ref argument = s.windownatural->CreateBuild(GetRecno(), s.natural->CreateNatural(Natural(i + 1)));
      s.idleexecutor->PrepareInvokeExecute(argument, true, false);
    }
    if (s.activewindow == self.data()) s.activewindow = nullptr;
    return;
  }
  QMainWindow::timerEvent(event);
}

// ---------------------------------------------------------------- views

void Window_MainWindowInstance::ReadPosition(Window_MainWindowInstance* window) {
  // A null window reads the common segment.
  ReadSegment(window ? window->posprimary : commonposprimary);
}

void Window_MainWindowInstance::ReadSize(Window_MainWindowInstance* window) {
  ReadSegment(window ? window->sizeprimary : commonsizeprimary);
}

void Window_MainWindowInstance::ResetCommonSegments() { commonposprimary = commonsizeprimary = 0; }

void Window_MainWindowInstance::WriteStatistics() {
  WriteWarning("%u windows opened within 4s, %u within 8s, %u withing 12s, %u after 12s not pending, %u pending",
               opened_before4s, opened_between4and8s, opened_between8and12s, opened_after12s, opened_pending);
  // The counters restart after each printed line.
  opened_before4s = opened_between4and8s = opened_between8and12s = opened_after12s = opened_pending = 0;
}
