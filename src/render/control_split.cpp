// The splitter control and its handles.
#include "render/control_split.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "render/control_state.h"
#include "render/key.h"
#include "util/autounlo.h"

namespace {

// A pane size at or above this stretches.
constexpr Natural STRETCH = 1000000;

}  // namespace

// ---------------------------------------------------------------- splitter

Control_SplitterInstance::Control_SplitterInstance(const Recno_Ref& record, QWidget* parent)
    : QSplitter(parent), Control_Instance(record) {
  // Qt emits splitterMoved when the user moves a handle. The lambda forwards it to the virtual
  // SplitterMoved, which reports every pane's size through SizeChanged.
  connect(this, &QSplitter::splitterMoved, this, [this](int pos, int index) { SplitterMoved(pos, index); });
  const unsigned flags = Flags();
  // Bit 0x1 of the flags makes the splitter vertical. Bit 0x2 turns live resizing off, so a drag
  // shows a rubber band and the handle reports it through RubberBandMoved. Bit 0x8 gives 1-pixel
  // handles, which createHandle also marks thin.
  setOrientation(flags & 0x1 ? Qt::Vertical : Qt::Horizontal);
  setOpaqueResize((flags & 0x2) == 0);
  if (flags & 0x8) setHandleWidth(1);
  // The panes are read once, outside any read step: they never change.
  Control_State& s = Control_state;
  AutoUnlocker<String> frame;
  // A missing count reads as 0 and gives no panes. The count is capped at 150, so a count of 200
  // builds 150 panes.
  const Natural count = std::min<Natural>(Control_Direct(s.count, GetRecno(), false).GetNaturalOrZero(), 150);
  for (Natural p = 1; p <= count; p++) {
    // Pane p (1-based) is the contentat value of the pair (splitter, p). A null record is skipped,
    // so controls can hold fewer panes than the count.
    const Recno_Ref pane = Control_Direct(s.contentat, s.foundry->At(GetRecno(), p), false);
    if (!pane) continue;
    Control_Instance* made = Control_CreateControl(pane, false, nullptr, true);
    controls.push_back(made);
    addWidget(&made->Widget());
    made->SetParentControl(this, false);
  }
}

// BeforeDestruction runs in the derived destructor's body, so it runs before either base or the
// pane widgets are destroyed.
Control_SplitterInstance::~Control_SplitterInstance() { BeforeDestruction(); }

QSplitterHandle* Control_SplitterInstance::createHandle() {
  return new Control_SplitterHandle((Flags() & 0x8) != 0, orientation(), this);
}

// For example, hints {100, 1000000, 1000000} with total 500 leave rest 400, so each stretching
// pane gets 200. Hints {600, 1000000} with total 500 give rest -100, which is clamped to 0, so the
// result is {600, 0}. Integer division drops the remainder.
std::vector<int> Control_SplitterSizes(const std::vector<Natural>& hints, int64_t total) {
  int64_t rest = total;
  int stretching = 0;
  for (Natural hint : hints) {
    if (hint >= STRETCH)
      stretching++;
    else
      rest -= hint;
  }
  // Fixed sizes beyond the whole leave the stretching panes nothing.
  const int share = stretching == 0 ? 0 : int(std::max<int64_t>(rest, 0) / stretching);
  std::vector<int> sizes;
  for (Natural hint : hints) sizes.push_back(hint >= STRETCH ? share : int(hint));
  return sizes;
}

void Control_SplitterInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  int64_t total = 0;
  // total is the panes' current sum without the handles, so the shares divide only the space the
  // panes already take.
  for (int size : sizes()) total += size;
  std::vector<Natural> hints;
  for (unsigned i = 0; i < controls.size(); i++) {
    const Natural hint = EvalAt(s.sizehintat, i + 1).GetNaturalOrZero();
    hints.push_back(hint);
    // Only stretching panes get stretch factor 1, so extra space from resizing goes to them alone.
    setStretchFactor(int(i), hint >= STRETCH ? 1 : 0);
    setCollapsible(int(i), EvalAt(s.collapsibleat, i + 1).GetBoolOrFalse());
  }
  const std::vector<int> sized = Control_SplitterSizes(hints, total);
  setSizes(QList<int>(sized.begin(), sized.end()));

  // The splitter's own stretch comes from its panes. Along its orientation the stretches add up
  // (negatives count as 0); across it the largest one counts. Both are clamped to QSizePolicy's
  // 0–255 range. Horizontal panes (2,1) and (3,4) give horizontal 5 and vertical 4.
  const bool horizontal = orientation() == Qt::Horizontal;
  int along = 0, across = 0;
  for (Control_Instance* pane : controls) {
    const std::pair<int, int> stretch = pane->HiddenStretch();
    along += std::max(horizontal ? stretch.first : stretch.second, 0);
    across = std::max(across, horizontal ? stretch.second : stretch.first);
  }
  along = std::clamp(along, 0, 255);
  across = std::clamp(across, 0, 255);
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Expanding);
  policy.setVerticalPolicy(QSizePolicy::Expanding);
  policy.setHorizontalStretch(horizontal ? along : across);
  policy.setVerticalStretch(horizontal ? across : along);
  SetSizePolicy(policy);
  SetStyle();
}

bool Control_SplitterInstance::Consume(const Key& key, bool) {
  return Control_state.foundry->SplitterBlindConsume(GetRecno(), key);
}

void Control_SplitterInstance::paintEvent(QPaintEvent* event) {
  // Until this first paint, polished is false, so resizeEvent reports nothing.
  if (!polished) {
    polished = true;
    StartUpdateStop();
  }
  QSplitter::paintEvent(event);
}

void Control_SplitterInstance::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  if (!polished) return;
  // Flag 0x20 hands the report to the foundry's Postpone for this record instead of sending the
  // sizes at once.
  if (Flags() & 0x20)
    Foundry().Postpone(GetRecno());
  else
    SizeChanged();
}

void Control_SplitterInstance::SplitterMoved(int, int) { SizeChanged(); }

void Control_SplitterInstance::SizeChanged() {
  // Showing empty text hides any size tool tip still open.
  QToolTip::showText(QPoint(), QString());
  const QList<int> now = sizes();
  for (int i = 0; i < int(now.size()); i++)
    Process(Key(Key::MOUSEMOVE, now[i], withtooltip ? -i : i, false, false, false, 0), true);
  withtooltip = false;
}

void Control_SplitterInstance::RubberBandMoved(int d, bool alt) {
  if (alt) {
    withtooltip = false;
    QToolTip::showText(QPoint(), QString());
    return;
  }
  AutoUnlocker<String> frame;
  // A positive d is used as it is; zero or negative d maps to 1000000 - d. So d = 50 looks up
  // label 50, d = -5 looks up 1000005 and d = 0 looks up 1000000.
  const Natural at = d > 0 ? Natural(d) : Natural(int64_t(STRETCH) - d);
  const Recno_Ref label =
      Control_Direct(Control_state.labelat, Control_state.foundry->At(GetRecno(), at), false);
  const QString text = Control_QString(label.GetStringOrEmpty());
  if (text.isEmpty()) {
    withtooltip = false;
    QToolTip::showText(QPoint(), QString());
    return;
  }
  withtooltip = true;
  // The tip sits at the top-left of the second pane, beside the first handle. With one pane it
  // uses that pane, and with none the splitter itself.
  QWidget* second = count() > 1 ? widget(1) : widget(0);
  QToolTip::showText(second ? second->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(0, 0)), text);
}

bool Control_SplitterInstance::hasHeightForWidth() const {
  for (Control_Instance* pane : controls)
    if (pane->Widget().hasHeightForWidth()) return true;
  return false;
}

int Control_SplitterInstance::heightForWidth(int width) const {
  if (controls.empty()) return -1;
  int height = 0;
  for (Control_Instance* pane : controls) {
    const QWidget& w = pane->Widget();
    // Each pane is asked for the requested width minus the splitter's extra width beyond that
    // pane. A pane 100 wide in a splitter 300 wide, asked for 400, is queried at 200.
    height = std::max(height, w.hasHeightForWidth() ? w.heightForWidth(width - this->width() + w.width())
                                                    : w.sizeHint().height());
  }
  // The tallest answer gets the splitter's extra height over the first pane added back.
  return height + (this->height() - controls.front()->Widget().height());
}

// ---------------------------------------------------------------- handle

Control_SplitterHandle::Control_SplitterHandle(bool issmall, Qt::Orientation orientation,
                                               Control_SplitterInstance* source)
    : QSplitterHandle(orientation, source), issmall(issmall), source(source) {}

void Control_SplitterHandle::paintEvent(QPaintEvent* event) {
  if (!issmall) {
    QSplitterHandle::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(event->rect(), QColor(145, 145, 145));
}

void Control_SplitterHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const bool vertical = orientation() == Qt::Vertical;
    const QPointF at = event->position();
    // The press offset inside the handle and the handle's edge in splitter coordinates are both
    // taken along the orientation. They are the base that later moves are measured from.
    mouseoffset = qRound(vertical ? at.y() : at.x());
    const QPoint corner = mapTo(source, QPoint(0, 0));
    oldpos = vertical ? corner.y() : corner.x();
  }
  QSplitterHandle::mousePressEvent(event);
}

void Control_SplitterHandle::mouseMoveEvent(QMouseEvent* event) {
  QSplitterHandle::mouseMoveEvent(event);
  // Only a drag moves the band.
  if (opaqueResize() || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = source->mapFromGlobal(event->globalPosition().toPoint());
  // With oldpos 200 and mouseoffset 2, the mouse at 252 gives p = 250. If 250 is a legal position,
  // d is 50. Holding Alt hides the tool tip instead.
  const int p = (orientation() == Qt::Vertical ? at.y() : at.x()) - mouseoffset;
  source->RubberBandMoved(closestLegalPosition(p) - oldpos, (event->modifiers() & Qt::AltModifier) != 0);
}
