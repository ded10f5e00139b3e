// The custom-drawn control: its widget's events, the pane tree read for
// each of them, clicks that reach the pane under the pointer only when
// press and release meet, and tool-tip requests answered by the panes.
#include "render/control_custom.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "render/control_common.h"
#include "render/control_frame.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/pane.h"
#include "render/screen.h"
#include "render/toolkit.h"
#include "util/autounlo.h"

namespace {

// Press and release farther apart than this (global pixels) are a drag.
constexpr int CLICKSLACK = 2;

// Program sizes are clamped to QWIDGETSIZE_MAX before the int conversion, so a huge value cannot
// wrap to a negative one.
int PixelSize(Natural n) { return int(std::min<Natural>(n, QWIDGETSIZE_MAX)); }

// A weight: stretched along it (at most 255), or fixed without.
void Weigh(QSizePolicy& policy, Qt::Orientation direction, Natural weight) {
  // Weight 0 fixes the size in that direction; any other weight expands, with the stretch capped,
  // so 1000 gives 255.
  const QSizePolicy::Policy kind = weight != 0 ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed;
  const int stretch = int(std::min<Natural>(weight, 255));
  if (direction == Qt::Horizontal) {
    policy.setHorizontalPolicy(kind);
    policy.setHorizontalStretch(stretch);
  } else {
    policy.setVerticalPolicy(kind);
    policy.setVerticalStretch(stretch);
  }
}

}  // namespace

Control_CustomInstance::Control_CustomInstance(const Recno_Ref& record, QWidget* parent, bool transparent)
    : Control_CustomWidget(parent), Control_Instance(record), transparent(transparent) {
  // Qt paints no background before paintEvent; the pane tree draws the whole area.
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Tool tips appear even when the window is not active.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  // Mouse tracking brings move events without a pressed button.
  setMouseTracking(true);
  {
    AutoUnlocker<String> frame;
    // The shortcut text is read directly, as in Control_ApplyShortcut; it works anywhere in the
    // window and arrives as a TRIGGER key.
    const Recno_Ref shortcut = Control_Direct(Control_state.shortcut, record, true);
    if (shortcut) {
      auto* made = new QShortcut(
          QKeySequence::fromString(Control_QString(shortcut.GetStringOrEmpty()), QKeySequence::PortableText),
          this);
      made->setContext(Qt::WindowShortcut);
      QObject::connect(made, &QShortcut::activated, this, [this] { ShortcutActivated(); });
    }
  }
  SetFocusPolicy(Qt::NoFocus);
}

Control_CustomInstance::~Control_CustomInstance() { BeforeDestruction(); }

// Builds a fresh pane tree from the content column on each call; the caller owns and deletes it;
// null when the column has no value.
Pane* Control_CustomInstance::Content() {
  AutoUnlocker<String> frame;
  Start();
  const Recno_Ref content = Get(*Control_state.content);
  Pane* tree = content ? Toolkit::Root(content) : nullptr;
  Stop();
  return tree;
}

// ---------------------------------------------------------------- updates

void Control_CustomInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  const QSize minimum(PixelSize(Eval(s.xminsize).GetNaturalOrZero()),
                      PixelSize(Eval(s.yminsize).GetNaturalOrZero()));
  // The minimum size and geometry are touched only when the clamped minimum differs, which avoids
  // needless relayouts.
  if (minimum != minimumSize()) {
    setMinimumSize(minimum);
    updateGeometry();
  }
  QSizePolicy policy = sizePolicy();
  Weigh(policy, Qt::Horizontal, Eval(s.xweight).GetNaturalOrZero());
  Weigh(policy, Qt::Vertical, Eval(s.yweight).GetNaturalOrZero());
  SetSizePolicy(policy);
}

void Control_CustomInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  // Every visible update and every flush repaints, since paintEvent rebuilds the tree from the
  // current content.
  update();
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
  setEnabled(Eval(s.enabled).GetBoolOrFalse());
}

void Control_CustomInstance::AfterFlush() {
  Control_Instance::AfterFlush();
  update();
}

// ---------------------------------------------------------------- painting and size

void Control_CustomInstance::paintEvent(QPaintEvent*) {
  Pane* tree = Content();
  // Without content, nothing is drawn, and with no system background the area is not cleared
  // either.
  if (!tree) return;
  {
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.save();
    painter.setPen(QApplication::palette().color(QPalette::Text));
    // The frame is deleted and the painter's state restored before the painter goes out of scope;
    // the tree is deleted after painting ends.
    auto* frame = new Control_Frame(this, &painter, false, painter.window());
    if (transparent) frame->SetTransparent(true);
    tree->Redraw(*frame);
    delete frame;
    painter.restore();
  }
  delete tree;
}

void Control_CustomInstance::resizeEvent(QResizeEvent* event) {
  // Readers of the control's size are recalculated.
  const Depend_PrimarySegment size = Segment(Control_Segment::SIZE);
  // Only a nonzero segment is reported as changed.
  if (size != 0) Depend::PrimaryChanged(size);
  QWidget::resizeEvent(event);
}

void Control_CustomInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QWidget::showEvent(event);
}

// ---------------------------------------------------------------- input

void Control_CustomInstance::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted so the event does not travel on to the parent widget.
  event->accept();
  ShowContextMenu(1, event->globalPos());
}

void Control_CustomInstance::focusInEvent(QFocusEvent* event) {
  ProcessFocusEvent(true);
  QWidget::focusInEvent(event);
}

void Control_CustomInstance::focusOutEvent(QFocusEvent* event) {
  ProcessFocusEvent(false);
  QWidget::focusOutEvent(event);
}

void Control_CustomInstance::ShortcutActivated() { Process(Key(Key::TRIGGER, false, false, false), true); }

void Control_CustomInstance::mousePressEvent(QMouseEvent* event) {
  // A press sends nothing: it arms a click and records its global position, and Consume turns the
  // release's MOUSEDEPRESS into a CLICK.
  pressed = true;
  const QPoint global = event->globalPosition().toPoint();
  pressedx = global.x();
  pressedy = global.y();
}

void Control_CustomInstance::mouseReleaseEvent(QMouseEvent* event) {
  Process(Screen_TranslateMouse(Key::MOUSEDEPRESS, event), true);
}

bool Control_CustomInstance::Consume(const Key& key, bool wontretry) {
  // Keys other than mouse keys go to the common consumer untouched.
  if (!key.IsMouse()) return Control_ConsumeKey(GetRecno(), key);
  // Dropped: no press waits for its click.
  if (!pressed) return true;
  Pane* tree = Content();
  if (!tree) return true;
  // The release point is mapped to global pixels at consume time and compared with the press: a
  // press at (100, 100) and a release at (103, 100) are 3 apart, more than 2, so this is a drag
  // and gives no click.
  const QPoint global = mapToGlobal(QPoint(key.GetX(), key.GetY()));
  if (std::abs(global.x() - pressedx) > CLICKSLACK || std::abs(global.y() - pressedy) > CLICKSLACK) {
    pressed = false;
    delete tree;
    return true;
  }
  const Key click(Key::CLICK, key.GetX(), key.GetY(), key.Shifted(), key.Controled(), key.Alted(),
                  key.Button());
  int32_t answer;
  {
    AutoUnlocker<String> frame;
    answer = tree->ProcessMouse(click.GetName(), key.GetX(), key.GetY());
  }
  delete tree;
  // The pane's method had to wait: the key is tried again, the press stays
  // armed until it runs or the key is given up.
  if (answer == PANE_WAITED && !wontretry) return false;
  pressed = false;
  return answer != PANE_WAITED;
}

// ---------------------------------------------------------------- tool tips

bool Control_CustomInstance::event(QEvent* event) {
  if (Control_WhatsThisClicked(event)) return true;
  // In what's-this mode, and for other events, Qt handles the event as usual.
  if (event->type() != QEvent::ToolTip || Screen::IsInWhatsThisMode()) return QWidget::event(event);
  if (AnswerToolTip(static_cast<QHelpEvent*>(event)->pos())) {
    event->accept();
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

bool Control_CustomInstance::AnswerToolTip(const QPoint& pos) {
  // tooltip_mode tells ShowToolTip that it runs inside this request; tooltip_shown records whether
  // a pane showed anything.
  tooltip_mode = true;
  tooltip_shown = false;
  if (Pane* tree = Content()) {
    AutoUnlocker<String> frame;
    tree->ProcessMouse2(Key(Key::TOOLTIP, false, false, false).GetName(), pos.x(), pos.y());
    delete tree;
  }
  tooltip_mode = false;
  return tooltip_shown;
}

void Control_CustomInstance::ShowToolTip(unsigned x, unsigned y, const QString& text) {
  // Empty text hides an open tip only while a request is being answered; outside a request, it
  // does nothing.
  if (text.isEmpty()) {
    if (tooltip_mode) QToolTip::hideText();
    return;
  }
  // Plain text becomes rich text with normal white space, so long tips wrap; the point is clamped
  // before the int conversion, and -1 lets Qt pick the display time from the text length.
  const QString shown =
      Qt::mightBeRichText(text) ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
  QToolTip::showText(mapToGlobal(QPoint(int(std::min<unsigned>(x, QWIDGETSIZE_MAX)),
                                        int(std::min<unsigned>(y, QWIDGETSIZE_MAX)))),
                     shown, this, QRect(), -1);
  tooltip_shown = true;
}

Control_Instance* Control_MakeCustom(const Recno_Ref& record, bool, QWidget* parent, bool custom) {
  // The last flag becomes the instance's transparent mode, which is passed to each paint frame.
  return new Control_CustomInstance(record, parent, custom);
}
