// The tree's painting and row-height bookkeeping: grids, holiday fill, the
// row-limit line, the empty area's panes, rows measured when first shown
// and again after their data change. (Qt's own painting until these are
// built.)
#include <QPaintEvent>

#include "render/control_tree.h"

void Control_TreeInstance::paintEvent(QPaintEvent* event) { QTreeView::paintEvent(event); }

void Control_TreeInstance::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
}

void Control_TreeInstance::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  QTreeView::drawBranches(painter, rect, index);
}

void Control_TreeInstance::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
  QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void Control_TreeInstance::PaintColumnResized(int) {}

bool Control_TreeInstance::PaintViewportEvent(QEvent* event, bool& result) { return ViewportEvent(event, result); }
