// The box control's three layouts.
#include "render/control_layout.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "util/mainmode.h"

namespace {

// Whether the item grows in a direction by its widget's policy (or its own
// answer without widget).
bool Expands(QLayoutItem* item, Qt::Orientation orientation) {
  // With a widget, its own policy's expand flag decides; the item's expandingDirections is used
  // only for items without a widget.
  if (QWidget* widget = item->widget()) {
    const QSizePolicy::Policy policy = orientation == Qt::Horizontal ? widget->sizePolicy().horizontalPolicy()
                                                                     : widget->sizePolicy().verticalPolicy();
    return (policy & QSizePolicy::ExpandFlag) != 0;
  }
  return (item->expandingDirections() & orientation) != 0;
}

}  // namespace

// ---------------------------------------------------------------- row or column

int Control_BoxLayout::heightForWidth(int width) const {
  if (!hasHeightForWidth()) return -1;
  int h = QBoxLayout::heightForWidth(width);
  // Only a column is adjusted; other directions return the base result unchanged.
  if (direction() != TopToBottom) return h;
  // Rigid items of a column count at their minimum height.
  for (int i = 0, n = count(); i < n; i++) {
    QLayoutItem* item = itemAt(i);
    if (item->hasHeightForWidth()) continue;
    const int minimum = item->minimumSize().height();
    const int hint = item->sizeHint().height();
    // The difference minimum − hint is added. An item with hint 30 and minimum 20 lowers the
    // result by 10.
    if (minimum != hint) h += minimum - hint;
  }
  return h;
}

// ---------------------------------------------------------------- item list

Control_ItemLayout::~Control_ItemLayout() {
  // During a premature close the items are left undeleted.
  if (Main_InPrematureClose()) return;
  while (!list.isEmpty()) delete list.takeFirst();
}

void Control_ItemLayout::InsertWidget(int index, QWidget* widget, Qt::Alignment alignment) {
  addChildWidget(widget);
  auto* item = new QWidgetItem(widget);
  item->setAlignment(alignment);
  // The index is clamped. With 2 items, -3 inserts at 0 and 99 appends at 2.
  list.insert(std::clamp(index, 0, int(list.size())), item);
  invalidate();
}

void Control_ItemLayout::addItem(QLayoutItem* item) {
  list.append(item);
  invalidate();
}

QLayoutItem* Control_ItemLayout::itemAt(int index) const {
  return index >= 0 && index < list.size() ? list[index] : nullptr;
}

QLayoutItem* Control_ItemLayout::takeAt(int index) {
  // An index out of range returns null and does not invalidate. A returned item now belongs to the
  // caller.
  if (index < 0 || index >= list.size()) return nullptr;
  QLayoutItem* item = list.takeAt(index);
  invalidate();
  return item;
}

// ---------------------------------------------------------------- equal-width row

int Control_HlEqLayout::Spacing() const {
  // An explicit spacing wins. Otherwise the parent style's horizontal metric is used, and if that
  // is negative, the combined spacing for the items' control types, never less than 0. With no
  // parent widget the spacing is 0.
  if (spacing() >= 0) return spacing();
  QWidget* parent = parentWidget();
  if (!parent) return 0;
  const int metric = parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, parent);
  if (metric >= 0) return metric;
  QSizePolicy::ControlTypes types;
  for (QLayoutItem* item : list) types |= item->controlTypes();
  return std::max(0, parent->style()->combinedLayoutSpacing(types, types, Qt::Horizontal, nullptr, parent));
}

QLayoutItem* Control_HlEqLayout::takeAt(int index) {
  QLayoutItem* item = Control_ItemLayout::takeAt(index);
  // The base class already invalidates when it removes an item; this adds an invalidation when
  // nothing was taken.
  if (!item) invalidate();
  return item;
}

bool Control_HlEqLayout::hasHeightForWidth() const {
  return std::any_of(list.begin(), list.end(), [](QLayoutItem* item) { return item->hasHeightForWidth(); });
}

int Control_HlEqLayout::heightForWidth(int width) const {
  const int n = int(list.size());
  if (n == 0) return -1;
  // Every item gets an equal share. A width of 300 with 3 items and spacing 6 gives cells of (300
  // - 12) / 3 = 96, and the result is the tallest item at that width.
  const int cell = (width - (n - 1) * Spacing()) / n;
  int h = 0;
  for (QLayoutItem* item : list)
    h = std::max(h, item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height());
  return h;
}

QSize Control_HlEqLayout::minimumSize() const {
  int l, t, r, b;
  getContentsMargins(&l, &t, &r, &b);
  const int n = int(list.size());
  if (n == 0) return QSize(l + r, t + b);
  int mw = 0, mh = 0;
  for (QLayoutItem* item : list) {
    const QSize minimum = item->minimumSize();
    mw = std::max(mw, minimum.width());
    mh = std::max(mh, minimum.height());
  }
  // What the items' widgets stick out beyond their cells.
  if (QWidget* first = list.front()->widget())
    l = std::max(l, list.front()->geometry().left() - first->geometry().left());
  if (QWidget* last = list.back()->widget())
    r = std::max(r, last->geometry().right() - list.back()->geometry().right());
  for (QLayoutItem* item : list) {
    QWidget* widget = item->widget();
    if (!widget) continue;
    t = std::max(t, item->geometry().top() - widget->geometry().top());
    b = std::max(b, widget->geometry().bottom() - item->geometry().bottom());
  }
  // The result is n cells at the widest minimum, plus the spacing between them and the margins.
  return QSize(l + r + n * mw + (n - 1) * Spacing(), t + b + mh);
}

void Control_HlEqLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int n = int(list.size());
  if (n == 0) return;
  int l, t, r, b;
  getContentsMargins(&l, &t, &r, &b);
  QRect cell = rect.adjusted(l, t, -r, -b);
  const int s = Spacing();
  // With a width of 101, 3 items and spacing 5, each cell is (101 - 10) / 3 = 30 wide. The
  // leftover pixel on the right stays empty.
  const int w = (cell.width() - (n - 1) * s) / n;
  cell.setWidth(w);
  for (QLayoutItem* item : list) {
    const QSize hint = item->sizeHint();
    const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
    QSize size = cell.size();
    // An item keeps its hint size in a direction where it does not expand and the hint is smaller
    // than the cell. It is then aligned inside its cell.
    if (hint.width() < size.width() && !Expands(item, Qt::Horizontal)) size.setWidth(hint.width());
    if (h < size.height() && !Expands(item, Qt::Vertical)) size.setHeight(h);
    item->setGeometry(QStyle::alignedRect(QGuiApplication::layoutDirection(), item->alignment(), size, cell));
    cell.translate(w + s, 0);
  }
}

// ---------------------------------------------------------------- flow

int Control_FlowLayout::SmartSpacing(QStyle::PixelMetric metric) const {
  QObject* parent = this->parent();
  // With a widget parent, the style metric is used. With a layout parent, the cast assumes the
  // parent is a layout and uses its spacing. With no parent the result is -1, which DoLayout
  // replaces with the style's push-button spacing.
  if (!parent) return -1;
  if (parent->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(parent);
    return widget->style()->pixelMetric(metric, nullptr, widget);
  }
  return static_cast<QLayout*>(parent)->spacing();
}

int Control_FlowLayout::HorizontalSpacing() const {
  return spacing() >= 0 ? spacing() : SmartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int Control_FlowLayout::VerticalSpacing() const {
  return spacing() >= 0 ? spacing() : SmartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int Control_FlowLayout::heightForWidth(int width) const {
  // The height is measured by a test layout at that width; no item is moved.
  return DoLayout(QRect(0, 0, width, 0), true).height();
}

QSize Control_FlowLayout::minimumSize() const {
  // The result is the largest minimum in each direction plus the margins. With no items it is the
  // margins minus 1 in each direction.
  QSize size(-1, -1);
  for (QLayoutItem* item : list) size = size.expandedTo(item->minimumSize());
  int l, t, r, b;
  getContentsMargins(&l, &t, &r, &b);
  return size + QSize(l + r, t + b);
}

// A width of 1000000 puts every item on one line unless an item cannot fit; item widths are capped
// at the inner width.
QSize Control_FlowLayout::sizeHint() const { return DoLayout(QRect(0, 0, 1000000, 0), true); }

void Control_FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, false);
}

// This works only on the last line's rects, those whose top is y. extra is the room left before R.
// A rect shorter than S on a line taller than S becomes S tall and sits at the line's bottom;
// every other rect becomes the line height H. With a spacer at index k, the rects after it move
// right by extra and the spacer widens by extra.
void Control_FlowLayout::AdjustLineRects(QList<QRect>& rects, int y, int H, int S, int k, int R,
                                         bool proportional) {
  if (rects.isEmpty()) return;
  const int extra = R - rects.back().right();
  int count = 0;
  for (int j = int(rects.size()) - 1; j >= 0 && rects[j].top() == y; j--, count++) {
    QRect& q = rects[j];
    if (H == S || q.height() > S) {
      q.setHeight(H);
    } else {
      q.setTop(y + H - S);
      q.setBottom(y + H - 1);
    }
    if (k < 0) continue;
    if (j > k)
      q.translate(extra, 0);
    else if (j == k)
      q.setRight(q.right() + extra);
  }
  // Without a spacer, proportional mode spreads extra over the line. With 3 rects and extra 9,
  // rect j moves right by 3j and grows by 3, so the last one ends at R.
  if (k >= 0 || !proportional) return;
  const int first = int(rects.size()) - count;
  for (int j = 0; j < count; j++) {
    QRect& q = rects[first + j];
    const int left = q.left() + j * extra / count;
    q.setRight(q.right() + (j + 1) * extra / count);
    q.setLeft(left);
  }
}

// In test mode only the size is computed, and no rects are kept. An item wider than the inner
// width W is cut to W. An item that would pass R wraps to a new line, unless it is the first on
// its line.
QSize Control_FlowLayout::DoLayout(const QRect& rect, bool test) const {
  int l, t, r, b;
  getContentsMargins(&l, &t, &r, &b);
  const QRect e = rect.adjusted(l, t, -r, -b);
  const int R = e.right();
  const int W = R + 1 - e.left();
  int x = e.left(), y = e.top(), H = 0, S = 0, k = -1, maxX = e.left();
  bool lineempty = true;
  QList<QRect> rects;
  for (int i = 0, n = int(list.size()); i < n; i++) {
    QLayoutItem* item = list[i];
    QStyle* style = item->widget() ? item->widget()->style() : QApplication::style();
    int sx = HorizontalSpacing();
    if (sx == -1) sx = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    int sy = VerticalSpacing();
    if (sy == -1) sy = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
    const QSize hint = item->sizeHint();
    const int w = std::min(hint.width(), W);
    const int h = hint.height();
    int nextX = x + w;
    int placeX = x;
    const bool spacer = item->spacerItem() != nullptr;
    if (nextX > R + 1 && !lineempty) {
      // When a line has a spacer, or the new item is one, the line is not split. In a real layout
      // the items before it are pulled left by the overflow o and one of them loses o of width, so
      // the new item ends at R + 1.
      if (dont_split_at_spacer && (k >= 0 || spacer)) {
        // One line: the items before make room instead.
        if (!test) {
          const int o = nextX - (R + 1);
          for (int j = i - 1; j >= 0; j--) {
            if (j < k || (spacer && j == i - 1)) {
              rects[j].setRight(rects[j].right() - o);
              break;
            }
            rects[j].translate(-o, 0);
          }
          placeX = x - o;
          nextX = R + 1;
        }
      } else {
        // The finished line is adjusted, and the next line starts sy below its height H.
        if (!test) AdjustLineRects(rects, y, H, S, k, R, proportional_space);
        y += H + sy;
        H = S = 0;
        k = -1;
        x = placeX = e.left();
        nextX = x + w;
      }
    }
    H = std::max(H, h);
    // S tracks the tallest baseline-aligned item shorter than 50 on the line. AdjustLineRects uses
    // it to bottom-align the shorter items.
    if (item->alignment() == Qt::AlignBaseline && h < 50) S = std::max(S, h);
    maxX = std::max(maxX, nextX);
    if (!test) rects.append(QRect(placeX, y, w, h));
    x = nextX + sx;
    lineempty = false;
    // k is the index of the last spacer on the current line; a new line resets it to -1.
    if (spacer) k = i;
  }
  if (!test) {
    // The last line is adjusted only after the loop, because no wrap closes it.
    AdjustLineRects(rects, y, H, S, k, R, proportional_space);
    for (int i = 0, n = int(list.size()); i < n; i++) {
      QLayoutItem* item = list[i];
      QRect q = rects[i];
      Qt::Alignment alignment = item->alignment();
      // For placement, baseline alignment is treated as vertical centring.
      if (alignment == Qt::AlignBaseline) alignment = Qt::AlignVCenter;
      if (item->spacerItem()) {
        item->setGeometry(q);
        // In a line edit, the text margins are set so the text takes the spacer's area within the
        // inner rectangle.
        if (auto* edit = qobject_cast<QLineEdit*>(parentWidget()))
          edit->setTextMargins(q.left() - e.left(), q.top() - e.top(), R - q.right(), 0);
        continue;
      }
      QSize size = item->sizeHint();
      if (size.width() > q.width()) size.setWidth(q.width());
      // In proportional mode an item fills its rect. Otherwise it is placed at its hint size, cut
      // to the rect's width and aligned within the rect.
      if (!proportional_space)
        q = QStyle::alignedRect(QGuiApplication::layoutDirection(), alignment, size, q);
      // A rect past R is cut back to R. A last item that expands horizontally is stretched to R.
      if (q.right() > R)
        q.setRight(R);
      else if (i == n - 1 && (item->expandingDirections() & Qt::Horizontal))
        q.setRight(R);
      item->setGeometry(q);
    }
  }
  // Both modes return this size: the furthest item end plus the right margin, and the bottom of
  // the last line plus the bottom margin, each measured from the rect's origin.
  return QSize(maxX + r - rect.left(), y + H + b - rect.top());
}
