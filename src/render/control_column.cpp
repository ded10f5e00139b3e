// The column view control: construction over the list base and the
// rebuild after a change of the item model's layout.
#include "render/control_column.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

Control_ColumnInstance::Control_ColumnInstance(const Recno_Ref& record, QWidget* parent)
    : Control_ListView(record, parent) {
  connect(this, &QAbstractItemView::activated, this, &Control_ColumnView::Activated);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &Control_ColumnView::XOffsetChanged);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &Control_ColumnView::YOffsetChanged);
  fullcolumncount = 1;
  uniformrowheight = true;
  bypassheightcache = true;
  defaultrowheight = -1;
  Init(true);
  // A column view has no place for the list's header: it stays out of
  // sight whatever the column window decides.
  myheader->setFixedSize(0, 0);
  myheader->hide();
  connect(model(), &QAbstractItemModel::layoutChanged, this, &Control_ColumnView::LayoutChanged);
  if (proxymodel) proxymodel->sort(0, Qt::AscendingOrder);
}

void Control_ColumnInstance::LayoutChanged() {
  QTimer::singleShot(0, this, &Control_ColumnView::DelayedRowsInserted);
}

void Control_ColumnInstance::DelayedRowsInserted() { rowsInserted(currentIndex(), 0, 1); }
