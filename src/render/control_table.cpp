// The table control: construction over the list base, fitted rows, its
// offsets and the events it turns into keys.
#include "render/control_table.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>

#include "render/control_listdel.h"
#include "render/control_listhead.h"
#include "render/control_state.h"
#include "render/key.h"
#include "util/autounlo.h"

namespace {

// Measured by the first table that needs it.
int tableheaderheight = -1;

constexpr unsigned TABLE_CLICKTRIGGERS = 0x40;
constexpr unsigned TABLE_ROWHEADER = 0x100000;
constexpr unsigned TABLE_OWNHEADERHEIGHT = 0x2000000;

// The row header: while the table fits its rows, the labels ask for no
// height, so that the fitted heights alone size the rows.
class TableRowHeader : public Control_Header {
 public:
  using Control_Header::Control_Header;
  bool fitting = false;

 protected:
  QSize sectionSizeFromContents(int logicalIndex) const override {
    return fitting ? QSize() : Control_Header::sectionSizeFromContents(logicalIndex);
  }
};

}  // namespace

int Control_TableHeaderHeight() {
  if (tableheaderheight < 0) {
    QTreeWidget tree;
    tree.setColumnCount(2);
    tableheaderheight = tree.header()->sizeHint().height();
  }
  return tableheaderheight;
}

// ---------------------------------------------------------------- construction

Control_TableInstance::Control_TableInstance(const Recno_Ref& record, QWidget* parent)
    : Control_ListView(record, parent) {
  connect(this, &QAbstractItemView::activated, this, &Control_TableView::Activated);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &Control_TableView::XOffsetChanged);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &Control_TableView::YOffsetChanged);
  connect(this, &QAbstractItemView::clicked, this, &Control_TableView::Clicked);

  fullcolumncount = 1;
  uniformrowheight = true;
  bypassheightcache = true;
  defaultrowheight = -1;
  Init(false);

  setHorizontalHeader(myheader);
  myheader->setSectionsClickable(true);
  // A double click on a section's edge does not size the column to its
  // contents.
  disconnect(myheader, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
  setSortingEnabled(false);
  // The list draws its grid itself.
  setShowGrid(false);
  connect(myheader, &QHeaderView::sectionClicked, this, &Control_TableView::SectionClicked);
  connect(myheader, &QWidget::customContextMenuRequested, this, &Control_TableView::HeaderMenuRequested);
  connect(myheader, &QHeaderView::sectionResized, this, &Control_TableView::ColumnResized);

  const unsigned flags = Flags();
  if (!(flags & TABLE_OWNHEADERHEIGHT)) {
    const int height = Control_TableHeaderHeight();
    myheader->setMinimumHeight(height);
    myheader->setMaximumHeight(height);
  }
  auto* rows = new TableRowHeader(Qt::Vertical, *this);
  setVerticalHeader(rows);
  // Fitted rows take the height they are given, however small.
  rows->setMinimumSectionSize(0);
  connect(rows, &QHeaderView::sectionCountChanged, this,
          [this](int oldcount, int newcount) { RowsCounted(oldcount, newcount); });
  // Rows that come with a new layout of the item model take the header's
  // default height once its sections are made again.
  connect(model(), &QAbstractItemModel::layoutChanged, this, [this] {
    if (enlargerowcount != 0) FitRows();
  });
  rows->setVisible((flags & TABLE_ROWHEADER) != 0);
}

// ---------------------------------------------------------------- fitted rows and offsets

void Control_TableInstance::VisibleUpdate() {
  // The rows are fitted before the list's update, which reads the
  // program's offset as a row of the fitted table.
  const Natural n = std::min<Natural>(Eval(Control_state.xminsize).GetNaturalOrZero(), UINT32_MAX);
  const int rows = verticalHeader()->count();
  if (n != enlargerowcount || rows != savedrowcount) {
    enlargerowcount = uint32_t(n);
    savedrowcount = rows;
    UpdateRowSize();
  }
  Control_ListInstance::VisibleUpdate();
}

void Control_TableInstance::FitRows() {
  // All sizes in one pass of the header: a resize of each row would
  // recompute every row's position each time.
  auto& rows = static_cast<TableRowHeader&>(*verticalHeader());
  QScopedValueRollback<int> height(fittedheight, viewport()->height());
  QScopedValueRollback<bool> fitting(rows.fitting, true);
  rows.resizeSections(QHeaderView::ResizeToContents);
}

int Control_TableInstance::sizeHintForRow(int row) const {
  if (fittedheight < 0) return Control_ListView::sizeHintForRow(row);
  const int n = int(enlargerowcount);
  return fittedheight / n + ((row + 1) % n == 0 ? fittedheight % n : 0);
}

void Control_TableInstance::UpdateRowSize() {
  if (enlargerowcount == 0) return;
  QHeaderView& rows = *verticalHeader();
  const int first = rows.logicalIndexAt(0);
  FitRows();
  if (first >= 0) {
    // The scroll range first follows the new heights, else the position
    // would be cut to the old range.
    updateGeometries();
    const int position = rows.sectionPosition(first);
    rows.setOffset(position);
    verticalScrollBar()->setValue(position);
  }
}

void Control_TableInstance::RowsCounted(int oldcount, int newcount) {
  if (enlargerowcount == 0 || newcount == savedrowcount) return;
  savedrowcount = newcount;
  // Rows the item model adds after the table's update are fitted as they
  // come.
  if (newcount > oldcount) FitRows();
}

int Control_TableInstance::ConvertYOffset(int& yoffset) {
  if (enlargerowcount == 0) return 0;
  const QHeaderView& rows = *verticalHeader();
  if (rows.count() == 0) {
    yoffset = 0;
    return 0;
  }
  // A row past the last scrolls to the last.
  yoffset = rows.sectionPosition(std::clamp(yoffset, 0, rows.count() - 1));
  return rows.sectionSize(0) / 2;
}

void Control_TableInstance::updateGeometries() {
  if (inupdategeometries) return;
  // Scroll ranges the layout changes are no user scrolling.
  QScopedValueRollback<bool> guard(inupdategeometries, true);
  QScopedValueRollback<bool> quiet(ignorechange, true);
  QTableView::updateGeometries();
}

void Control_TableInstance::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (ignorescrollto) return;
  QTableView::scrollTo(index, hint);
}

// ---------------------------------------------------------------- slots

void Control_TableInstance::Clicked() {
  if (Flags() & TABLE_CLICKTRIGGERS) Control_ListActivated(*this);
}

void Control_TableInstance::SectionClicked(int logindex) { Control_ListSectionClicked(*this, logindex); }

void Control_TableInstance::ColumnResized(int logindex, int, int newsize) {
  SlotSectionResized(logindex, newsize);
}

void Control_TableInstance::HeaderMenuRequested(const QPoint& pos) { Control_ListHeaderMenu(*this, pos); }

void Control_TableInstance::XOffsetChanged(int value) {
  if (ignorexoffset) return;
  Control_ListXOffsetChanged(*this, value);
}

// ---------------------------------------------------------------- events

bool Control_TableInstance::event(QEvent* event) {
  // Shown, the table does not scroll to its current index.
  QScopedValueRollback<bool> showing(ignorescrollto, ignorescrollto || event->type() == QEvent::Show);
  return Control_ListView::event(event);
}

void Control_TableInstance::resizeEvent(QResizeEvent* event) {
  Control_ListView::resizeEvent(event);
  UpdateRowSize();
  UpdateColumnSize();
}

void Control_TableInstance::wheelEvent(QWheelEvent* event) {
  if (!Control_ListWheelLeftToParent(*this, *event)) Control_ListView::wheelEvent(event);
}

void Control_TableInstance::paintEvent(QPaintEvent* event) {
  {
    QScopedValueRollback<bool> rows(Control_indrawrow, true);
    Control_ListView::paintEvent(event);
  }
  PaintVerticalGrid(event);
}

void Control_TableInstance::scrollContentsBy(int dx, int dy) {
  Control_ListView::scrollContentsBy(dx, dy);
  // Spans and the program's panes depend on the scroll position.
  viewport()->update();
}
