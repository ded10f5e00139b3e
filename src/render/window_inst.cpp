// The shared part of the window kinds: construction and destruction with
// the running segment, the update cycle, the visibility decision with the
// first-show geometry, the title, and the close protocol.
#include "render/window_inst.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include "render/control.h"
#include "render/control_q.h"
#include "render/gui_shell.h"
#include "render/key.h"
#include "render/window_state.h"
#include "util/autounlo.h"
#include "util/mainmode.h"
#include "util/timer.h"

Depend_PrimarySegment Window_Instance::commonrunningprimary = 0;

// Zero stands for a segment that nobody has read yet, so there is no dependant to wake; only a
// segment that was made is reported as changed.
void Window_Instance::Signal(Depend_PrimarySegment segment) {
  if (segment != 0) Depend::PrimaryChanged(segment);
}

void Window_Instance::ReadSegment(Depend_PrimarySegment& segment) {
  // Segments are made lazily: the first reader gets an id from Depend::PutPrimary, written back
  // into the caller's field, so later reads and Signal calls use that same id.
  if (segment == 0) segment = Depend::PutPrimary(true);
  Depend::SegmentRead(segment);
}

Window_Instance::Window_Instance(const Recno_Ref& record) : Visual_Instance(*Window_state.foundry, record) {
  // A new window changes what Window::Running answers for computations that asked without a
  // window, so the common segment is signalled.
  Signal(commonrunningprimary);
}

Window_Instance::~Window_Instance() {
  // Skipped while Main_InPrematureClose reports a premature close, so no dependant is woken then.
  if (!Main_InPrematureClose()) Signal(runningprimary);
}

Control_Instance* Window_Instance::Content() { return nullptr; }
void Window_Instance::AboutToShow() {}
Window_MainWindowInstance* Window_Instance::ToMainWindow() { return nullptr; }

QWidget* Window_Instance::ParentWindow() { return Widget(); }

void Window_Instance::Update() {
  // After MarkDeleted the widget only waits for deleteLater, so no update touches it.
  if (deleted) return;
  HiddenUpdate();
  if (Timer::IsOff()) return;
  // A hidden window defers its visible part: needsupdate makes UpdateVisibility run VisibleUpdate
  // right before the show, so the first paint is current.
  if (Widget()->isVisible())
    VisibleUpdate();
  else
    needsupdate = true;
}

bool Window_Instance::Consume(const Key& key, bool wontretry) {
  Window_State& s = Window_state;
  bool ran = true;
  if (s.closerequestedexecutor) {
    AutoUnlocker<String> frame;
    const String name = key.GetName();
    const Recno_Ref argument = s.windowstring->CreateBuild(GetRecno(), s.string->CreateString(name));
    ran = s.closerequestedexecutor->PrepareInvokeExecute(argument, false, false);
  }
  // Each RequestClose adds one to pendingcloses, and a request is finished when the executor ran
  // or on its last try. Only the last one postpones the record, so the visibility is decided
  // again. For example, two requests go 2 to 1, then 1 to 0, and only then Postpone runs.
  if ((ran || wontretry) && GuiShell_Picturing() && pendingcloses > 0 && --pendingcloses == 0)
    Foundry().Postpone(GetRecno());
  return ran;
}

void Window_Instance::RequestClose(const Key& key) {
  // Counted before Process so that a Consume running at once already sees this request; while the
  // count is above zero UpdateVisibility leaves the widget alone.
  pendingcloses++;
  Process(key, true);
}

void Window_Instance::MarkDeleted() {
  deleted = true;
  // Signalled before the hide so Window::Running readers see deleted; deleteLater lets the event
  // loop destroy the widget once the current handlers return.
  Signal(runningprimary);
  QWidget* widget = Widget();
  widget->hide();
  widget->deleteLater();
}

void Window_Instance::MarkTimedOut() {
  timedout = true;
  // A deleted window gets no further update cycle.
  if (!deleted) StartUpdateStop();
}

bool Window_Instance::Running(Window_Instance* instance) {
  // The read happens even for a null instance, so a computation that asked without a window is
  // woken when the constructor signals the common segment.
  ReadSegment(instance ? instance->runningprimary : commonrunningprimary);
  return instance && !instance->deleted;
}

// ---------------------------------------------------------------- visibility

void Window_Instance::UpdateVisibility() {
  Window_State& s = Window_state;
  if (pendingcloses > 0 || GuiShell_ExitRequested()) return;
  // Read before the Timer check so the dependency on the hidden column is recorded even when the
  // step stops here.
  const bool hidden = Get(*s.hidden).GetBoolOrFalse();
  if (Timer::IsOff()) return;
  QWidget* widget = Widget();
  if (hidden) {
    if (widget->isVisible()) widget->hide();
    return;
  }
  Control_Instance* content = Content();
  QLayout* layout = widget->layout();
  // Content still waiting for data keeps the window unshown until the time-out; SetNoConstraint
  // stops the layout from sizing the window to the half-built content meanwhile.
  if (content && Control::Pending(content) && !timedout) {
    if (layout) layout->setSizeConstraint(QLayout::SetNoConstraint);
    return;
  }
  if (layout) layout->setSizeConstraint(QLayout::SetDefaultConstraint);
  if (widget->isVisible()) return;
  // suggestedpos is cleared after use, so geometry and state apply only once, even when the window
  // is hidden and shown again.
  if (!suggestedpos.isNull()) {
    ApplyFirstShowGeometry();
    suggestedpos = QRect();
    widget->setWindowState(suggestedstate);
  }
  AboutToShow();
  if (needsupdate) {
    needsupdate = false;
    VisibleUpdate();
  }
  widget->show();
}

void Window_Instance::ApplyFirstShowGeometry() {
  QWidget* widget = Widget();
  const int x = suggestedpos.x();
  const int y = suggestedpos.y();
  // The unsigned cast turns negatives into huge values, so any coordinate at or above WINDOW_NONE
  // means no position: the window is sized but never moved.
  const bool noplace = uint32_t(x) >= WINDOW_NONE || uint32_t(y) >= WINDOW_NONE;

  QScreen* screen = noplace ? nullptr : QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screen at all, a very large area keeps the clamps below from shrinking the window.
  QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  const QRect frame = widget->frameGeometry();
  const QRect inner = widget->geometry();
  // The area shrinks by the frame's thickness on each side, so the inner geometry checked below
  // keeps the frame on screen.
  area.adjust(inner.left() - frame.left(), inner.top() - frame.top(), inner.right() - frame.right(),
              inner.bottom() - frame.bottom());

  Control_Instance* content = Content();
  QSizePolicy policy;
  QSize hint(-1, -1);
  int hs = 0, vs = 0;
  if (content) {
    QWidget& cw = Control::ToWidget(content);
    policy = cw.sizePolicy();
    hint = cw.minimumSizeHint();
    // The stretch factors pick the directions in which the window grows past the content's minimum
    // hint; WINDOW_SCROLL forces both, since the scroll area can shrink its content.
    hs = policy.horizontalStretch();
    vs = policy.verticalStretch();
    if (Window_Flags(GetRecno()) & WINDOW_SCROLL) {
      hs = std::max(hs, 1);
      vs = std::max(vs, 1);
    }
  }

  const bool toplevel = widget->parentWidget() == nullptr;
  Qt::WindowFlags flags = widget->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // A close button goes on a top-level window or one that stretches both ways, minimise only on a
  // top-level one, maximise only with both stretches, and a fixed size when neither stretches.
  if (toplevel || (hs && vs)) flags |= Qt::WindowCloseButtonHint;
  if (toplevel) flags |= Qt::WindowMinimizeButtonHint;
  if (hs && vs) flags |= Qt::WindowMaximizeButtonHint;
  if (!hs && !vs) flags |= Qt::MSWindowsFixedSizeDialogHint;
  widget->setWindowFlags(flags);

  const QFontMetrics metrics(widget->font());
  // Each stretch unit adds one average character width or one line height: a hint of 200 with hs 2
  // and a character width of 7 gives 214.
  int width = hint.width() + hs * metrics.averageCharWidth();
  int height = hint.height() + vs * metrics.height();
  const uint32_t rw = uint32_t(suggestedpos.width());
  const uint32_t rh = uint32_t(suggestedpos.height());
  // A suggested size replaces the computed one only in a direction that stretches.
  if (rw < WINDOW_NONE && hs) width = int(rw);
  if (rh < WINDOW_NONE && vs) height = int(rh);
  // Without content there is no hint: the window's own size hint, never an
  // empty window.
  if (width < 1) width = std::max(widget->sizeHint().width(), 1);
  if (height < 1) height = std::max(widget->sizeHint().height(), 1);
  // Never larger than the work area.
  width = std::min(width, area.width());
  height = std::min(height, area.height());
  widget->resize(width, height);
  widget->setSizePolicy(policy);

  if (noplace) return;
  QPoint at(x, y);
  // A child window's suggested point is relative to its parent and is mapped to screen
  // coordinates.
  if (QWidget* parent = widget->parentWidget()) at = parent->mapToGlobal(at);
  // Shifts the window back inside the area: with right edge 1919, x 1800 and width 300, x moves
  // left by 180 to 1620; the clamps below then keep the left and top edges in.
  if (at.x() + width - 1 > area.right()) at.rx() -= at.x() + width - 1 - area.right();
  if (at.y() + height - 1 > area.bottom()) at.ry() -= at.y() + height - 1 - area.bottom();
  at.setX(std::max(at.x(), area.left()));
  at.setY(std::max(at.y(), area.top()));
  widget->move(at);
}

void Window_Instance::UpdateTitle() {
  Window_State& s = Window_state;
  const String title = Get(*s.title).GetStringOrEmpty();
  if (Timer::IsOff()) return;
  QWidget* widget = Widget();
  // "[*]" is the Qt placeholder that setWindowModified turns into the modified marker.
  widget->setWindowTitle(QStringLiteral("[*]") + Control_QString(title));
  if (!s.style) return;
  const QString style = Control_QString(Get(*s.style).GetStringOrEmpty());
  if (Timer::IsOff()) return;
  // Compared first, since setting a style sheet restyles the whole widget tree.
  if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

// ---------------------------------------------------------------- helpers

void Window_AboutToBeDestroyed(QWidget* window) {
  // Top-level children, such as dialogs parented to this window, would die with it; setParent
  // hides a widget, so its position and visibility are put back afterwards.
  QWidget* parent = window->parentWidget();
  for (QWidget* child : QApplication::topLevelWidgets()) {
    if (child == window || child->parentWidget() != window) continue;
    const QPoint at = child->pos();
    const bool visible = child->isVisible();
    child->setParent(parent, child->windowFlags());
    child->move(at);
    child->setVisible(visible);
  }
}

Window_Instance* Window_Find(const Recno_Ref& window) {
  Window_Foundry* foundry = Window_state.foundry.get();
  // Returns null before the foundry exists, for a null record, or when the record's visual is no
  // window.
  if (!foundry || !window) return nullptr;
  Visual_Instance* shown = foundry->Get(window);
  return shown ? shown->ToWindow() : nullptr;
}
