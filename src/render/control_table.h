// The table control (kind 10): a QTableView over the list base with the
// list's header on top, an optional row header, rows fitted to the viewport
// by "Control_XMinSize", and the table's keys: activation and clicks as
// TRIGGER, header clicks, the three kinds of context menu, scroll reports
// and focus changes.
#pragma once

#include <QTableView>

#include "render/control_listview.h"

class Control_TableView : public QTableView {
  Q_OBJECT
 public:
  explicit Control_TableView(QWidget* parent) : QTableView(parent) {}

 public Q_SLOTS:
  virtual void Activated() = 0;
  virtual void Clicked() = 0;
  virtual void SectionClicked(int logindex) = 0;
  virtual void ColumnResized(int logindex, int oldsize, int newsize) = 0;
  virtual void HeaderMenuRequested(const QPoint& pos) = 0;
  virtual void XOffsetChanged(int value) = 0;
  virtual void YOffsetChanged(int value) = 0;
};

class Control_TableInstance : public Control_ListView<Control_TableView> {
 public:
  Control_TableInstance(const Recno_Ref& record, QWidget* parent);

  // ------------------------------------------------ the list's operations

  // With fitted rows the program's offset is a row: its position in
  // pixels, within half a row.
  int ConvertYOffset(int& yoffset) override;
  // The fitted rows, then the list's update (which converts the program's
  // offset with the fitted heights).
  void VisibleUpdate() override;

  // Fitted rows: the viewport's height shared by enlargerowcount rows, the
  // remainder added to every enlargerowcount-th row; the row at the top
  // stays at the top.
  void UpdateRowSize();
  // The fitted heights given to every row.
  void FitRows();
  // A row's fitted height while the rows are sized, else the view's.
  int sizeHintForRow(int row) const override;
  // The item model's row count changed: new rows are fitted.
  void RowsCounted(int oldcount, int newcount);

  // ------------------------------------------------ slots

  void Clicked() override;
  void SectionClicked(int logindex) override;
  void ColumnResized(int logindex, int oldsize, int newsize) override;
  void HeaderMenuRequested(const QPoint& pos) override;
  void XOffsetChanged(int value) override;

  // ------------------------------------------------ state

  uint32_t enlargerowcount = 0;  // "Control_XMinSize"; 0: rows keep their heights
  int savedrowcount = 0;         // rows at the last fitting
  bool ignorescrollto = false;   // set while a show event is handled
  bool inupdategeometries = false;
  int fittedheight = -1;  // the height fitted rows share while they are sized

 protected:
  bool event(QEvent* event) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
};

// The height every table's header takes unless it keeps its own (flag
// 0x2000000): that of a two-column tree widget's header, measured once.
int Control_TableHeaderHeight();
