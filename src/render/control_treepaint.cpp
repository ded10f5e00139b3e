// The tree's own painting and its rows' heights: after Qt has painted the
// rows, the horizontal grid, the holiday fill below the rows, the vertical
// grid, the drop indicator, the line where a row limit cuts the list and
// the program's panes of the empty area; each row painted with the
// program's selection and its own panes; and the row-height cache kept
// honest: rows measured when first painted, measured again when their data
// change, and forgotten when a column's width changes.
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "render/control_listdel.h"
#include "render/control_listhead.h"
#include "render/control_listsel.h"
#include "render/control_tree.h"
#include "render/model.h"

namespace {

// The logical column of the first section shown (-1 for none).
int PaintFirstShownColumn(const QHeaderView& header) {
  for (int v = 0; v < header.count(); ++v) {
    const int logical = header.logicalIndex(v);
    if (!header.isSectionHidden(logical)) return logical;
  }
  return -1;
}

// The visual sections a rectangle spans: from the one at its left edge (the
// first when none) to the one at its right edge (the last when none).
std::pair<int, int> PaintSections(const QHeaderView& header, const QRect& rect) {
  int first = header.visualIndexAt(rect.left());
  int last = header.visualIndexAt(rect.right());
  if (first == -1) first = 0;
  if (last == -1) last = header.count() - 1;
  return {first, last};
}

// Whether the rows differ in height: a slave's follow its master's.
bool PaintOwnHeights(const Control_TreeInstance& tree) {
  if (tree.isslave && tree.sibling) return !tree.uniformrowheight || !tree.sibling->uniformrowheight;
  return !tree.uniformrowheight;
}

// The row (column 0) at viewport height y, also when no section lies at the
// left edge.
QModelIndex PaintRowAt(const Control_TreeInstance& tree, int y) {
  QModelIndex row = tree.indexAt(QPoint(0, y));
  if (!row.isValid()) {
    const int column = PaintFirstShownColumn(*tree.header());
    if (column != -1) row = tree.indexAt(QPoint(tree.header()->sectionViewportPosition(column), y));
  }
  return row.isValid() ? row.siblingAtColumn(0) : row;
}

// The rectangle of a shown cell of the row: its top and bottom are the
// row's (a hidden column has no rectangle).
QRect PaintRowRect(const Control_TreeInstance& tree, const QModelIndex& row) {
  const int column = PaintFirstShownColumn(*tree.header());
  if (column == -1 || !row.isValid()) return QRect();
  return tree.visualRect(row.siblingAtColumn(column));
}

// The list's last row shown: the last child of each expanded last row in
// turn, without a walk over the rows.
QModelIndex PaintLastRow(const Control_TreeInstance& tree) {
  const QAbstractItemModel* m = tree.model();
  if (!m) return QModelIndex();
  QModelIndex last;
  QModelIndex parent = tree.rootIndex();
  for (;;) {
    int r = m->rowCount(parent) - 1;
    while (r >= 0 && tree.isRowHidden(r, parent)) --r;
    if (r < 0) break;
    last = m->index(r, 0, parent);
    if (!tree.isExpanded(last)) break;
    parent = last;
  }
  return last;
}

// The top of the empty area below the rows (0 without rows), -1 when the
// rows reach the viewport's bottom.
int PaintEmptyTop(const Control_TreeInstance& tree) {
  const int height = tree.viewport()->height();
  int top = 0;
  for (QModelIndex row = PaintRowAt(tree, 0); row.isValid(); row = tree.indexBelow(row)) {
    top = PaintRowRect(tree, row).bottom() + 1;
    if (top >= height) return -1;
  }
  return top;
}

// The holiday columns' parts of the empty area that rect spans, each once
// (filled holds the visual columns done).
void PaintHolidays(Control_TreeInstance& tree, QPainter& painter, const QRect& rect, int emptytop,
                   QSet<int>& filled) {
  const QHeaderView& header = *tree.header();
  const int height = tree.viewport()->height();
  const auto [first, last] = PaintSections(header, rect);
  for (int v = first; v <= last; ++v) {
    const int logical = header.logicalIndex(v);
    if (logical == -1 || header.isSectionHidden(logical) || !tree.holidaycolumns.contains(logical) ||
        filled.contains(v))
      continue;
    filled.insert(v);
    painter.fillRect(QRect(header.sectionViewportPosition(logical), emptytop, header.sectionSize(logical),
                           height - emptytop),
                     CONTROL_HOLIDAY);
  }
}

// The horizontal grid in rect: every c pixels from the rows' first line
// with uniform rows of height c; else at each row's last pixel line, then
// every minimum line height below the last row.
void PaintGrid(Control_TreeInstance& tree, QPainter& painter, const QRect& rect, int c, int offset) {
  const auto line = [&](int y) { painter.drawLine(rect.left(), y, rect.right(), y); };
  if (!PaintOwnHeights(tree)) {
    int y = c - 1 - offset % c;
    while (y < rect.top()) y += c;
    for (; y <= rect.bottom(); y += c) line(y);
    return;
  }
  int bottom = -1;
  QModelIndex row = PaintRowAt(tree, rect.top());
  for (; row.isValid(); row = tree.indexBelow(row)) {
    bottom = PaintRowRect(tree, row).bottom();
    if (bottom > rect.bottom()) return;
    line(bottom);
  }
  if (bottom == -1) {
    // The rectangle lies below the rows.
    const QModelIndex last = PaintLastRow(tree);
    bottom = last.isValid() ? PaintRowRect(tree, last).bottom() : -1;
  }
  int step = Control_fixheight;
  if (tree.compactpaint && Control_smallerfixheight > 0)
    step += Control_smallerfixheight * (int(tree.AnalyzeCompact().size()) - 1);
  if (step <= 0) return;
  int y = bottom + step;
  if (y < rect.top()) y += (rect.top() - y + step - 1) / step * step;
  for (; y <= rect.bottom(); y += step) line(y);
}

// The row-limit line across the viewport at cut, once, when a rectangle of
// the region spans it: the painter's pen 2 pixels wide.
void PaintLimitLine(const Control_TreeInstance& tree, QPainter& painter, const QRegion& region, int cut) {
  for (const QRect& rect : region) {
    if (rect.top() > cut || cut > rect.bottom()) continue;
    QPen pen = painter.pen();
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(0, cut, tree.viewport()->width(), cut);
    return;
  }
}

// The program's panes of the empty-list row, each shown column's in its
// part of the empty area below the rows, when bounds reaches below them.
void PaintEmptyArea(Control_TreeInstance& tree, QPainter& painter, const QRect& bounds) {
  if (PaintRowAt(tree, bounds.bottom()).isValid()) return;
  const QModelIndex last = PaintLastRow(tree);
  const int top = last.isValid() ? PaintRowRect(tree, last).bottom() + 1 : 0;
  if (top > bounds.bottom()) return;
  const QHeaderView& header = *tree.header();
  const auto [first, end] = PaintSections(header, bounds);
  for (int v = first; v <= end; ++v) {
    const int logical = header.logicalIndex(v);
    if (logical == -1 || header.isSectionHidden(logical)) continue;
    const QRect area(header.sectionViewportPosition(logical), top, header.sectionSize(logical),
                     bounds.bottom() - top + 1);
    tree.CommonCustomPaint(true, false, false, logical, QModelIndex(), &painter, 0, QStyleOptionViewItem(),
                           area, true, true, true);
  }
}

// The painted rows shown from the top of topLeft's row to the bottom of
// bottomRight's (those rows, and the rows shown under an expanded one but
// the last): their measured heights become estimates, so they are measured
// again. The rows are found by their place in the tree, not by their
// pixels, which Qt finds by a walk over the rows in between when rows
// differ in height.
void PaintForgetHeights(Control_TreeInstance& tree, const QModelIndex& topLeft,
                        const QModelIndex& bottomRight) {
  const QModelIndex parent = topLeft.parent();
  for (auto at = tree.paintedrows.cbegin(); at != tree.paintedrows.cend(); ++at) {
    const QPersistentModelIndex& key = at.key();
    if (!key.isValid()) continue;
    QModelIndex up = key;
    bool shown = true;
    while (up.isValid() && up.parent() != parent) {
      up = up.parent();
      shown = shown && tree.isExpanded(up);
    }
    if (!up.isValid() || !shown) continue;
    // Rows under the last row of the range are shown below it.
    const int last = up == QModelIndex(key) ? bottomRight.row() : bottomRight.row() - 1;
    if (up.row() < topLeft.row() || up.row() > last) continue;
    auto cached = tree.rowheightcache.find(key);
    if (cached != tree.rowheightcache.end() && *cached > 0) *cached = -*cached;
  }
}

}  // namespace

// ---------------------------------------------------------------- the viewport

void Control_TreeInstance::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  const QRegion region = event->region();
  QWidget* port = viewport();

  if (showhorizontalgrid || !holidaycolumns.isEmpty()) {
    QPainter painter(port);
    const QStyleOptionViewItem option = ViewOptions();
    const QColor grid(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    painter.setPen(QPen(grid, 0, Qt::SolidLine));
    const int h = model() ? rowHeight(model()->index(0, 0, rootIndex())) : 0;
    if (h != 0) {
      // The empty area's top is found once, each holiday column filled once.
      bool known = false;
      int emptytop = -1;
      QSet<int> filled;
      for (const QRect& rect : region) {
        if (!holidaycolumns.isEmpty()) {
          if (!known) emptytop = PaintEmptyTop(*this);
          known = true;
          if (emptytop != -1) PaintHolidays(*this, painter, rect, emptytop, filled);
        }
        if (showhorizontalgrid) PaintGrid(*this, painter, rect, h, verticalOffset());
      }
    }
  }
  PaintVerticalGrid(event);
  PaintDropIndicator();

  QPainter painter(port);
  unsigned wanted = 0;
  if (maxrows != 0) {
    int cut = -1;
    wanted = unsigned(std::max(CalculateHeight(&cut), 0));
    if (cut != -1) PaintLimitLine(*this, painter, region, cut);
  }
  if (wanted != requestedheight) {
    requestedheight = wanted;
    // Applied when the loop runs again, not inside the paint.
    if (resizetimer == -1) resizetimer = startTimer(0, Qt::CoarseTimer);
  }
  PaintEmptyArea(*this, painter, region.boundingRect());
  painter.end();

  if (!PaintOwnHeights(*this)) return;
  // Rows shown for the first time are measured: a row with an estimated
  // height is laid out again, which asks the delegate for its real size.
  const int height = port->height();
  for (QModelIndex row = PaintRowAt(*this, 0); row.isValid(); row = indexBelow(row)) {
    if (PaintRowRect(*this, row).top() >= height) break;
    const QPersistentModelIndex key(row);
    if (!paintedrows.contains(key)) paintedrows.insert(key, true);
    if (rowheightcache.value(key) < 0) QTreeView::dataChanged(row, row);
  }
}

// ---------------------------------------------------------------- rows

void Control_TreeInstance::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  auto& self = const_cast<Control_TreeInstance&>(*this);
  Control_indrawrow = true;
  const QModelIndex row0 = index.siblingAtColumn(0);
  // A row the program selected shows as selected in its branch area and in
  // every cell (or in none with a transparent selection).
  QStyleOptionViewItem o(option);
  if (myselection && myselection->isSelected(row0))
    o.state.setFlag(QStyle::State_Selected, !transparentselection);
  QTreeView::drawRow(painter, o, index);
  self.CommonCustomPaint(false, false, false, 0, index, painter, 0, o, o.rect, false, true, true);
  Control_indrawrow = false;
  if (basemodel) basemodel->Painted(ToModel(row0));
}

void Control_TreeInstance::drawBranches(QPainter* painter, const QRect& rect,
                                        const QModelIndex& index) const {
  if (indentation() == 0) return;
  if (!selectionModel() || !selectionModel()->isSelected(index)) {
    const QBrush background = index.data(Qt::BackgroundRole).value<QBrush>();
    if (background.style() != Qt::NoBrush)
      painter->fillRect(rect, background);
    else if (holidaycolumns.contains(index.column()))
      painter->fillRect(rect, CONTROL_HOLIDAY);
  }
  QTreeView::drawBranches(painter, rect, index);
}

// ---------------------------------------------------------------- heights

void Control_TreeInstance::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>&) {
  if (!paintedrows.isEmpty()) PaintForgetHeights(*this, topLeft, bottomRight);
  // Every role: the view lays the rows out again whatever changed.
  QTreeView::dataChanged(topLeft, bottomRight, {});
  if (!uniformrowheight && !isslave && sibling) sibling->Relayout();
  if (!verticalheader || topLeft.parent().isValid()) return;
  QModelIndex row = topLeft;
  for (int r = topLeft.row(); r <= bottomRight.row() && row.isValid(); ++r, row = indexBelow(row))
    verticalheader->resizeSection(r, rowHeight(row));
}

void Control_TreeInstance::PaintColumnResized(int logical) {
  if (multiline.contains(logical)) {
    scheduleDelayedItemsLayout();
    if (!isslave && sibling) sibling->Relayout();
  }
  // Wrapped text changes height with width.
  rowheightcache.clear();
}

bool Control_TreeInstance::PaintViewportEvent(QEvent* event, bool& result) {
  if (ViewportEvent(event, result)) return true;
  if (event->type() == QEvent::Resize && PaintOwnHeights(*this)) {
    scheduleDelayedItemsLayout();
    if (!isslave && sibling) sibling->Relayout();
  }
  return false;
}
