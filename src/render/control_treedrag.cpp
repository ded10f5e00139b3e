// The tree's drag and drop of the program's current selection: the drop
// position under the pointer (the program's refusals walked through three
// readings of the row), the drag's move, drop and leave handlers, the
// auto-scroll near the visible edges of the viewport, and the drop
// indicator with its mirror on a sibling list.
#include <QCursor>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "render/control_state.h"
#include "render/control_tree.h"
#include "render/key.h"

namespace {

// How far inside the visible edges a drag scrolls the view.
constexpr int DRAGMARGIN = 16;

// The part of the widget's rectangle that its ancestors up to its window
// leave visible, in the widget's coordinates.
QRect DragVisibleRect(const QWidget& widget) {
  QRect visible = widget.rect();
  QPoint origin;  // the origin of w in the widget's coordinates
  for (const QWidget* w = &widget; !w->isWindow() && w->parentWidget();) {
    origin -= w->pos();
    w = w->parentWidget();
    visible &= QRect(origin, w->size());
  }
  return visible;
}

// -1, 0 or +1 for a position less than the margin inside the low or the high
// edge (or beyond it).
int DragDirection(int pos, int low, int high) {
  if (pos - low < DRAGMARGIN) return -1;
  if (high - pos < DRAGMARGIN) return 1;
  return 0;
}

// The key that closes a drag for the program ("Control_LeaveDrag").
Key DragEnd() { return Key(Key::END, false, false, false); }

// The right edge of a whole row in the viewport: its last pixel before the
// viewport's or the header's end.
int DragRowRight(const Control_TreeInstance& tree) {
  return std::min(tree.viewport()->width(), tree.header()->length() - tree.header()->offset()) - 2;
}

// A drag the tree never takes in its internal-move mode: one from elsewhere,
// or one that cannot move.
bool DragForeign(const Control_TreeInstance& tree, const QDropEvent& event) {
  return tree.dragDropMode() == QAbstractItemView::InternalMove &&
         (event.source() != &tree || !(event.possibleActions() & Qt::MoveAction));
}

// The view's viewport and a sibling list's, which mirrors the drop.
void DragRepaint(Control_TreeInstance& tree) {
  tree.viewport()->update();
  if (tree.sibling) tree.sibling->ToAbstractItemView()->viewport()->update();
}

}  // namespace

// ---------------------------------------------------------------- drop position

bool Control_TreeInstance::DropPosition(const QPoint& pos, int& row, int& xdelta, QModelIndex& parent) {
  QModelIndex i = viewport()->rect().contains(pos) ? indexAt(pos) : QModelIndex();
  QRect r;
  if (i.isValid()) {
    // The row's whole width; the row itself is the item in the tree column.
    r = visualRect(i);
    r.setLeft(0);
    r.setRight(DragRowRight(*this));
    i = i.siblingAtColumn(0);
  }
  const int q = r.height() / 4;
  const QPoint c = ViewportPointer();
  const int dx100 = (c.x() + horizontalOffset() - pressedpos.x()) * 100;

  enum class Where { BEFORE, AFTER, ONTO, END };
  for (int phase = 0; phase < 3; phase++) {
    Where where = Where::END;
    if (phase < 2 && r.contains(pos)) {
      const int top = pos.y() - r.top(), bottom = r.bottom() - pos.y();
      if (phase == 0)
        where = top < q ? Where::BEFORE : bottom < q ? Where::AFTER : Where::ONTO;
      else
        where = top < q || bottom < q                  ? Where::ONTO
                : pos.y() < (r.top() + r.bottom()) / 2 ? Where::BEFORE
                                                       : Where::AFTER;
    }
    // After an expanded row is before its first child: the row takes it.
    if (where == Where::AFTER && isExpanded(i)) where = Where::ONTO;
    QRect indicator;
    QModelIndex at;
    switch (where) {
      case Where::BEFORE:
        row = i.row();
        at = i.parent();
        indicator = QRect(QPoint(r.left(), r.top()), QPoint(r.right(), r.top() - 1));
        break;
      case Where::AFTER:
        row = i.row() + 1;
        at = i.parent();
        indicator = QRect(QPoint(r.left(), r.bottom()), QPoint(r.right(), r.bottom() - 1));
        break;
      case Where::ONTO:
        row = -1;
        at = i;
        indicator = r;
        break;
      case Where::END:
        row = -1;
        break;
    }
    // Hundredths of the parent's column; pixels at the top level (and for a
    // column without width).
    const int w = at.isValid() ? header()->sectionSize(at.column()) : 0;
    xdelta = dx100 / (w > 0 ? w : 100);
    parent = at;
    if (proxymodel) {
      if (row >= 0 && row < proxymodel->rowCount(at))
        row = proxymodel->mapToSource(proxymodel->index(row, 0, at)).row();
      parent = proxymodel->mapToSource(at);
    }
    if (basemodel->CanDropSelectionBefore(row, xdelta, parent)) {
      droprect = indicator;
      return true;
    }
  }
  droprect = QRect();
  return false;
}

QPoint Control_TreeInstance::AutoScrollDirection(const QPoint& pos) {
  const QRect visible = DragVisibleRect(*viewport());
  return {DragDirection(pos.x(), visible.left(), visible.right()),
          DragDirection(pos.y(), visible.top(), visible.bottom())};
}

// ---------------------------------------------------------------- Qt's handlers

void Control_TreeInstance::startDrag(Qt::DropActions supportedactions) {
  QScopedValueRollback<bool> raised(checkdragenabledflag, true);
  QTreeView::startDrag(supportedactions);
}

void Control_TreeInstance::mouseMoveEvent(QMouseEvent* event) {
  QScopedValueRollback<bool> raised(checkdragenabledflag, true);
  QTreeView::mouseMoveEvent(event);
}

void Control_TreeInstance::dragMoveEvent(QDragMoveEvent* event) {
  QScopedValueRollback<bool> raised(checkdropenabledflag, true);
  event->ignore();
  if (DragForeign(*this, *event)) return;
  const QPoint pos = event->position().toPoint();
  if (basemodel->supportedDropActions() & event->dropAction()) {
    int row = -1, xdelta = 0;
    QModelIndex parent;
    if (DropPosition(pos, row, xdelta, parent)) {
      event->accept();
      basemodel->DragMove(row, xdelta, parent);
    } else {
      Send(DragEnd());
    }
    DragRepaint(*this);
  }
  if (!AutoScrollDirection(pos).isNull()) {
    autoscrollspeed = 0;
    autoscrolltimer.start(verticalScrollMode() == ScrollPerPixel ? 50 : 150, this);
  }
}

void Control_TreeInstance::dropEvent(QDropEvent* event) {
  QScopedValueRollback<bool> raised(checkdropenabledflag, true);
  event->ignore();
  if (DragForeign(*this, *event)) return;
  int row = -1, xdelta = 0;
  QModelIndex parent;
  if ((basemodel->supportedDropActions() & event->dropAction()) &&
      DropPosition(event->position().toPoint(), row, xdelta, parent)) {
    const bool internal = dragDropMode() == InternalMove;
    if (basemodel->dropMimeData(event->mimeData(), internal ? Qt::MoveAction : event->dropAction(), row,
                                xdelta, parent)) {
      if (internal) event->setDropAction(Qt::MoveAction);
      event->accept();
    }
  }
  autoscrolltimer.stop();
  setState(NoState);
  DragRepaint(*this);
  Send(DragEnd());
}

void Control_TreeInstance::dragLeaveEvent(QDragLeaveEvent* event) {
  QTreeView::dragLeaveEvent(event);
  Send(DragEnd());
  autoscrolltimer.stop();
}

void Control_TreeInstance::AutoScrollStep() {
  if (autoscrollspeed < std::max(verticalScrollBar()->pageStep(), horizontalScrollBar()->pageStep()))
    autoscrollspeed++;
  const QPoint direction = AutoScrollDirection(ViewportPointer());
  const int dx = direction.x(), dy = direction.y();
  QScrollBar& h = *horizontalScrollBar();
  QScrollBar& v = *verticalScrollBar();
  const int oldh = h.value(), oldv = v.value();
  if (dx) h.setValue(oldh + autoscrollspeed * dx);
  if (dy) v.setValue(oldv + autoscrollspeed * dy);
  if (h.value() == oldh && v.value() == oldv) {
    autoscrolltimer.stop();
    return;
  }
  // The next drag move finds the indicator again.
  droprect = QRect();
  viewport()->update();
}

// ---------------------------------------------------------------- drop indicator

void Control_TreeInstance::PaintDropIndicator() {
  QPainter painter(viewport());
  QStyleOption option;
  option.initFrom(this);
  QPen pen = painter.pen();
  pen.setWidth(2);
  painter.setPen(pen);
  if (state() == DraggingState) {
    // A null rectangle is no indicator (the end of the list, or nothing
    // allowed), not a mark in the corner.
    if (!droprect.isNull() && viewport()->cursor().shape() != Qt::ForbiddenCursor) {
      option.rect = droprect;
      style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, this);
    }
    if (linedndindicator && !Control_state.dragmovebefore) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.drawLine(pressedpos - QPoint(horizontalOffset(), verticalOffset()), ViewportPointer());
    }
    if (sibling) sibling->ToAbstractItemView()->viewport()->update();
    return;
  }
  if (sibling && sibling->IsDragging() &&
      sibling->ToAbstractItemView()->viewport()->cursor().shape() != Qt::ForbiddenCursor) {
    const QRect r = sibling->DropRect();
    // Only the frame of a drop onto a row: the lines between rows of the
    // other list say nothing here.
    if (r.top() <= r.bottom() && r.left() <= r.right()) {
      option.rect = QRect(QPoint(0, r.top()), QPoint(DragRowRight(*this), r.bottom()));
      style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, this);
    }
  }
}
