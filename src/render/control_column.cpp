// The column view control: construction over the list base and the events
// it turns into keys.
#include "render/control_column.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "render/control_common.h"
#include "render/control_table.h"
#include "render/key.h"

Control_ColumnInstance::Control_ColumnInstance(const Recno_Ref& record, QWidget* parent)
    : Control_ColumnView(parent), Control_ListInstance(record) {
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

Control_ColumnInstance::~Control_ColumnInstance() { BeforeDestruction(); }

QStyleOptionViewItem Control_ColumnInstance::ViewOptions() {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return option;
}

// ---------------------------------------------------------------- slots

void Control_ColumnInstance::Activated() { Process(Key(Key::TRIGGER, false, false, false), true); }

void Control_ColumnInstance::XOffsetChanged(int value) { Control_ListXOffsetChanged(*this, value); }

void Control_ColumnInstance::YOffsetChanged(int value) { SlotYOffsetChanged(value); }

void Control_ColumnInstance::LayoutChanged() {
  QTimer::singleShot(0, this, &Control_ColumnView::DelayedRowsInserted);
}

void Control_ColumnInstance::DelayedRowsInserted() { rowsInserted(currentIndex(), 0, 1); }

// ---------------------------------------------------------------- events

bool Control_ColumnInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || Control_ColumnView::event(event);
}

void Control_ColumnInstance::resizeEvent(QResizeEvent* event) {
  Control_ListResized(*this);
  Control_ColumnView::resizeEvent(event);
}

void Control_ColumnInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  Control_ColumnView::showEvent(event);
}

void Control_ColumnInstance::focusInEvent(QFocusEvent* event) {
  if (maxrows != 0) UpdateWheelPolicy(maxrows, true);
  ProcessFocusEvent(true);
  Control_ColumnView::focusInEvent(event);
}

void Control_ColumnInstance::focusOutEvent(QFocusEvent* event) {
  if (maxrows != 0) UpdateWheelPolicy(maxrows, false);
  ProcessFocusEvent(false);
  Control_ColumnView::focusOutEvent(event);
}

void Control_ColumnInstance::mouseDoubleClickEvent(QMouseEvent* event) {
  if (Control_ListEmptyDoubleClick(*this, event->position().toPoint())) return;
  Control_ColumnView::mouseDoubleClickEvent(event);
}

void Control_ColumnInstance::contextMenuEvent(QContextMenuEvent* event) {
  Control_ListContextMenu(*this, *event);
}

bool Control_ColumnInstance::viewportEvent(QEvent* event) {
  bool result = false;
  if (ViewportEvent(event, result)) return result;
  return Control_ColumnView::viewportEvent(event);
}

void Control_ColumnInstance::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  SlotCurrentChanged(current, previous);
  if (!ignorecurrentchange) Control_ColumnView::currentChanged(current, previous);
}
