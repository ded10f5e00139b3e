// The column view control (kind 24): a QColumnView over the list base,
// sorted by its first column, without the list delegate, that follows the
// program's rows but not its current row, and rebuilds the column of the
// current item's children after the item model changed its layout.
#pragma once

#include <QColumnView>

#include "render/control_listview.h"

class Control_ColumnView : public QColumnView {
  Q_OBJECT
 public:
  explicit Control_ColumnView(QWidget* parent) : QColumnView(parent) {}

 public Q_SLOTS:
  virtual void Activated() = 0;
  virtual void XOffsetChanged(int value) = 0;
  virtual void YOffsetChanged(int value) = 0;
  virtual void LayoutChanged() = 0;
  virtual void DelayedRowsInserted() = 0;
};

class Control_ColumnInstance : public Control_ListView<Control_ColumnView> {
 public:
  Control_ColumnInstance(const Recno_Ref& record, QWidget* parent);

  void XOffsetChanged(int value) override { Control_ListXOffsetChanged(*this, value); }
  // The item model changed its layout: the current item's children are
  // shown again once the loop runs.
  void LayoutChanged() override;
  void DelayedRowsInserted() override;
};
