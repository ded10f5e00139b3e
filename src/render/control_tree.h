// The tree control (kind 9): a QTreeView that is at the same time a list
// control. The list base (control_listinst.*) supplies the item model, the
// proxy, the selection, the header and the delegate; the tree adds
// expansion reported to the rows, cell navigation and editing, sorting by
// the column the program names, hidden and fitted columns, the scroll
// reports, master/slave scroll coupling, the row header, a row limit and
// pan drag (control_tree.cpp, control_treekeys.cpp), drag and drop of the
// selection (control_treedrag.cpp) and its own painting and row-height
// bookkeeping (control_treepaint.cpp).
#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTreeView>
#include <functional>

#include "render/control_listinst.h"

class Control_Header;
class QContextMenuEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QShowEvent;
class QTimerEvent;
class QWheelEvent;

// The tree's meta-object class: the slots its signals reach.
class Control_TreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit Control_TreeView(QWidget* parent) : QTreeView(parent) {}

 public Q_SLOTS:
  // Qt's activation of a row (Enter, double click without an editor).
  virtual void Activated() = 0;
  // A single click on a row.
  virtual void Clicked() = 0;
  virtual void Expanded(const QModelIndex& index) = 0;
  virtual void Collapsed(const QModelIndex& index) = 0;
  // The header's signals.
  virtual void SectionClicked(int logical) = 0;
  virtual void SectionMoved(int logical, int oldvisual, int newvisual) = 0;
  virtual void ColumnResized(int logical, int oldsize, int newsize) = 0;
  virtual void HeaderMenuRequested(const QPoint& pos) = 0;
  // The scroll bars' values.
  virtual void XOffsetChanged(int value) = 0;
  virtual void YOffsetChanged(int value) = 0;
  virtual void SectionHandleDoubleClicked(int logical) = 0;
  // Master and slave vertical scroll bars of a pair.
  virtual void MasterScrollBarChanged(int value) = 0;
  virtual void SlaveScrollBarChanged(int value) = 0;
  virtual void SyncScrollBars() = 0;
};

// Which scroll bar of a master/slave pair moved last and is still to be
// copied to the other.
enum class Control_ScrollSide { MASTER, SLAVE, NONE };

class Control_TreeInstance : public Control_TreeView, public Control_ListInstance {
 public:
  // The view on parent, the list base's parts installed, the signals
  // connected; a slave starts at its master's position.
  Control_TreeInstance(const Recno_Ref& record, QWidget* parent);
  // Withdraws from the pending protocol, stops the auto-scroll.
  ~Control_TreeInstance() override;

  // ------------------------------------------------ slots

  void Activated() override;
  void Clicked() override;
  // Reported to the row through the item model, unless the tree expands
  // it itself (ignoreexpansion).
  void Expanded(const QModelIndex& index) override;
  void Collapsed(const QModelIndex& index) override;
  void SectionClicked(int logical) override;
  void SectionMoved(int logical, int oldvisual, int newvisual) override;
  // The list base's resize handling, then the row heights'.
  void ColumnResized(int logical, int oldsize, int newsize) override;
  void HeaderMenuRequested(const QPoint& pos) override;
  void XOffsetChanged(int value) override;
  void YOffsetChanged(int value) override;
  void SectionHandleDoubleClicked(int logical) override;
  void MasterScrollBarChanged(int value) override;
  void SlaveScrollBarChanged(int value) override;
  // Copies the side that moved to the other; again after 500 ms while the
  // other side cannot take the value yet.
  void SyncScrollBars() override;

  // ------------------------------------------------ the list base's operations

  QAbstractItemView* ToAbstractItemView() override { return this; }
  const QAbstractItemView* ToAbstractItemViewConst() const override { return this; }
  QStyleOptionViewItem ViewOptions() override;
  void UpdateGeometries() override { updateGeometries(); }
  void FinishEditing() override;
  // Of an index of the view's model, or of the item model (a slave asks
  // its master so).
  int RowHeight(const QModelIndex& index) override;
  // A slave takes its master's uniformity first.
  void Relayout() override;
  void UpdateHiddenColumns(Natural columncount) override;
  // The program's expansion of a row (an item-model index); nesting is
  // fatal.
  void SetExpanded(const QModelIndex& index, bool expanded) override;
  bool IsDragging() override;
  QRect DropRect() override { return droprect; }
  // The cell below becomes current.
  void ProcessDown() override;
  int IndexRowSizeHint(const QModelIndex& index) override { return indexRowSizeHint(index); }

  // ------------------------------------------------ the control instance

  // Editing of column (a view column) in the current row.
  void Edit(int column) override;
  void GoTo(const Recno_Ref& row, Natural column) override;
  // The list base's, then the height of a row limit.
  void HiddenUpdate() override;
  // The list base's, then sorting, pan drag and the multi-line columns.
  void VisibleUpdate() override;
  // REFORMAT without fitted columns reformats first.
  bool Consume(const Key& key, bool wontretry) override;

  // ------------------------------------------------ further operations

  // Spreads the visible sections over the viewport's width in proportion
  // (without fitted columns), then reports the new widths.
  void ReformatColumns();
  // The height that shows maxrows rows; cut (when given) receives the
  // viewport y where the limit cuts the rows, -1 when they all fit.
  int CalculateHeight(int* cut);
  // The pointer's global position: pointer when set, else QCursor::pos().
  QPoint GlobalPointer() const;
  // The pointer mapped into the viewport.
  QPoint ViewportPointer() const;

  // ------------------------------------------------ drag and drop (control_treedrag.cpp)

  // The first drop position the program allows for the viewport point pos
  // (row -1: after the parent's last child; parent of the item model,
  // invalid for the top level); sets droprect. False when none is allowed.
  bool DropPosition(const QPoint& pos, int& row, int& xdelta, QModelIndex& parent);
  // -1, 0 or +1 per axis: pos within 16 pixels of the visible viewport's
  // edges.
  QPoint AutoScrollDirection(const QPoint& pos);
  // One tick of autoscrolltimer (from timerEvent).
  void AutoScrollStep();
  // The drop indicator, or a dragging sibling's mirrored drop rectangle,
  // drawn on the viewport (from paintEvent, after the grids).
  void PaintDropIndicator();

  // ------------------------------------------------ row heights (control_treepaint.cpp)

  // The row-height effects of a resized column (from ColumnResized).
  void PaintColumnResized(int logical);
  // The viewport events after the pan drag: the list base's handling and
  // the relayout on a resize with rows of different heights. True when
  // handled (the view returns result); otherwise the tree continues with
  // updateGeometries on a layout request and Qt's viewportEvent.
  bool PaintViewportEvent(QEvent* event, bool& result);

  // ------------------------------------------------ state

  bool ignorescrollto = false;
  QRect droprect;
  QBasicTimer autoscrolltimer;
  int resizetimer = -1;
  int autoscrollspeed = 0;
  QPoint pressedpos;
  Control_Header* verticalheader = nullptr;
  bool inupdategeometries = false;
  Control_ScrollSide scrollbarchanged = Control_ScrollSide::NONE;
  bool inscrollbarsync = false;
  bool pandragmode = false;
  QPointF pandragpos;
  // Where the tree reads the pointer's global position; null: QCursor::pos().
  std::function<QPoint()> pointer;

  using QTreeView::edit;

 protected:
  bool event(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyboardSearch(const QString& search) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 public:
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  // Pan drag on the viewport's mouse events: true when consumed.
  bool PanDrag(QEvent* event);
  // The requested height as the minimum (and with yfixed the maximum).
  void ApplyRequestedHeight();
  // A key of the tree to the framework, queued when it cannot run now.
  void Send(const Key& key);
};

// The construction of the tree for the kinds' table.
Control_Instance* Control_MakeTree(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
