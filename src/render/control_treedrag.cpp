// The tree's drag and drop of the selection: drop positions, the drag
// handlers, auto-scroll and the drop indicator. (Qt's own handling until
// these are built.)
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>

#include "render/control_tree.h"

bool Control_TreeInstance::DropPosition(const QPoint&, int& row, int& xdelta, QModelIndex& parent) {
  row = -1;
  xdelta = 0;
  parent = QModelIndex();
  droprect = QRect();
  return false;
}

QPoint Control_TreeInstance::AutoScrollDirection(const QPoint&) { return QPoint(); }

void Control_TreeInstance::AutoScrollStep() { autoscrolltimer.stop(); }

void Control_TreeInstance::PaintDropIndicator() {}

void Control_TreeInstance::startDrag(Qt::DropActions supportedActions) { QTreeView::startDrag(supportedActions); }

void Control_TreeInstance::mouseMoveEvent(QMouseEvent* event) { QTreeView::mouseMoveEvent(event); }

void Control_TreeInstance::dragMoveEvent(QDragMoveEvent* event) { QTreeView::dragMoveEvent(event); }

void Control_TreeInstance::dropEvent(QDropEvent* event) { QTreeView::dropEvent(event); }

void Control_TreeInstance::dragLeaveEvent(QDragLeaveEvent* event) { QTreeView::dragLeaveEvent(event); }
