// The list controls' common base: a control record joined to a Qt item
// view over the item model of its rows, with an optional sort proxy, the
// program's selection (control_listsel.*), its header and its delegate. It
// reads the list's reserved columns in the update cycle, keeps the column
// window of at most 200 columns and the fitted columns, answers the item
// model's questions about the top level, and turns scrolling, the current
// cell, selections and clicks into keys for the program
// (control_listevent.*).
//
// Each concrete view derives from its Qt view class first and from
// Control_ListInstance second, calls Init once the Qt view exists, installs
// the header itself and implements the abstract view operations. Numbers
// handed to the program are one-based and absolute: Offset() + view
// column + 1.
#pragma once

#include <QHash>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyleOptionViewItem>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/control_list.h"
#include "render/control_q.h"
#include "render/model.h"

class Control_ListInstance;
class Control_Selection;
class QAbstractItemView;
class QEvent;
class QHeaderView;
class QPaintEvent;
class QPainter;
class QStyledItemDelegate;
class QWidget;

// The sort proxy between the item model and the view: the cells' sort
// values (role 256) in the order of their type; equal keys keep the item
// model's order.
class Control_ProxyModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The order of two sort values: -1, 0 (a tie) or 1; an invalid value comes
// before any valid one.
int Control_CompareSortValues(const QVariant& left, const QVariant& right);

// What the header's and the delegate's modules make for a list. The base
// builds without them: they install these once (Control_ListInstance::
// SetParts); until then a list gets a plain QHeaderView and keeps the
// view's own delegate.
struct Control_ListParts {
  // A new Control_Header (horizontal) of the list, the view's child.
  QHeaderView* (*header)(Control_ListInstance& list) = nullptr;
  // A new Control_ListDelegate of the list, the view's child; the base
  // installs it as the view's item delegate and deletes the previous one.
  QStyledItemDelegate* (*delegate)(Control_ListInstance& list) = nullptr;
  // The delegate's MouseEvent: -1 nothing took it, 0 the program cannot be
  // asked now (queued and offered again), else handled.
  int (*mouseevent)(QStyledItemDelegate& delegate, const QPoint& point, const QModelIndex& index, bool single,
                    bool right) = nullptr;
};

class Control_ListInstance : public Control_Instance, public Control_List {
 public:
  explicit Control_ListInstance(const Recno_Ref& record);
  // The sibling detaches (unless the run closes prematurely) and the
  // selection model is reset; the view, destroyed after its second base,
  // still exists.
  ~Control_ListInstance() override;

  static void SetParts(const Control_ListParts& parts);
  static const Control_ListParts& Parts();

  // ------------------------------------------------ creation and updates

  // From the view's constructor: flags, the item model (header and empty
  // rows read directly), the proxy unless flag 0x800, the selection model,
  // the header (for the view to install), the view's options, the
  // delegate (not for the column view) and the master list.
  void Init(bool columnview);
  // Size policy and the maximum rows; the column window when rows are
  // limited.
  void HiddenUpdate() override;
  // Column window, enabled state, selection mode, fitted columns, holiday
  // columns, sections and their positions, grid, horizontal offset, the
  // program's vertical offset (once) and scroll bars.
  void VisibleUpdate() override;
  // The column window of at most 200 columns from "Control_Count2".
  void UpdateContent();
  // Fitted columns: the viewport's width spread over enlargecolcount
  // columns, the remainders spread too.
  void UpdateColumnSize();
  // The program's horizontal offset (a column with fitted columns, else
  // pixels).
  void UpdateXOffset();
  // The wheel and focus policy of a list with a maximum of rows.
  void UpdateWheelPolicy(unsigned maxrows, bool focused);
  // The absolute number of the item model's first column.
  Natural Offset() const;

  // ------------------------------------------------ the control instance

  bool Consume(const Key& key, bool wontretry) override;
  void BeforeFlush() override;
  QWidget& Widget() override;
  Control_ListInstance* List() override { return this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void SelectAll() override;
  // A pane's tool tip at (xpos, ypos) from tooltip_offset in the viewport.
  void ShowToolTip(unsigned xpos, unsigned ypos, const QString& qtext) override;

  // ------------------------------------------------ the view's operations

  QAbstractItemView* ToAbstractItemView() override = 0;
  virtual const QAbstractItemView* ToAbstractItemViewConst() const = 0;
  virtual QStyleOptionViewItem ViewOptions() = 0;
  void UpdateHiddenColumns(Natural columncount) override;
  void SetExpanded(const QModelIndex& index, bool expanded) override;
  virtual void UpdateGeometries() = 0;
  // The height of a row, by an index of the view's model or of the item
  // model (0 where the view does not measure rows).
  virtual int RowHeight(const QModelIndex& index);
  virtual void Relayout();
  virtual void FinishEditing();
  virtual bool IsDragging();
  virtual QRect DropRect();
  // Rows to pixels where the view counts rows; the tolerance of a match.
  virtual int ConvertYOffset(int& yoffset);
  // A vertical position before it is reported.
  virtual void PrepareY2Write(int& yoffset);
  // An editor committed: the next row.
  virtual void ProcessDown();
  // The views that measure rows through the delegate.
  virtual int IndexRowSizeHint(const QModelIndex& index);

  // ------------------------------------------------ the item model's questions

  Natural GetRowCount() override;
  Recno_Ref GetRow(Natural n) override;
  bool CanUseRows() override;
  std::vector<Recno_Ref> GetRows() override;
  bool CanUseExpandedRows() override;
  RowSet GetExpandedRows() override;
  Recno_Ref GetSortKeyFor(const Recno_Ref& element) override;
  // Read directly, no dependency.
  bool IsSortKeyDescending() override;
  Recno_Ref GetCurrentRow(bool firstupdate) override;
  int GetCurrentColumn() override;
  QModelIndex GetCurrentIndex() override;
  void SetCurrentIndex(const QModelIndex& index, bool dontscroll) override;
  void SelectionChanged(const QModelIndex& index, bool selected) override;
  void SelectInitiated() override { pendingselects++; }
  void SelectProcessed() override;
  bool CanToggleColumn(int column) override;
  bool CanEditColumn(int column) override;
  void ToggleColumn(int column) override;
  bool CheckDragEnabledFlag() override { return checkdragenabledflag; }
  bool CheckDropEnabledFlag() override { return checkdropenabledflag; }
  bool CanDropSelectionBefore(int row, int xdelta) override;
  void DropSelectionBefore(int row, int xdelta) override;
  void DragMoveBefore(int row, int xdelta) override;
  // "Control_CanEditAt" without the gate of checkeditableflag, read
  // directly (the tree's keyboard cursor).
  bool CanEditColumn0(int column);

  // ------------------------------------------------ events (control_listevent.cpp)

  // The view's current index moved (from its currentChanged).
  void SlotCurrentChanged(const QModelIndex& current, const QModelIndex& old);
  // The current index scrolled into view; a scroll it caused is reported.
  void ShowCurrent();
  // A vertical scroll (the views' YOffsetChanged).
  void SlotYOffsetChanged(int value);
  // Mouse and tool tips on cells for the views' viewportEvent: true when
  // handled, the view then returns result.
  bool ViewportEvent(QEvent* event, bool& result);
  // A click (single) or hover on a cell offered to the delegate; an
  // answer of 0 queues it for the record.
  bool MouseEvent2(const QPoint& pos, bool single, bool right);
  // The editor of a cell: the program's pop-up window, else its editor
  // control (kept as the module's cell editor); null for none.
  QWidget* CreateEditor(QWidget* parent, const QModelIndex& index);

  // ------------------------------------------------ selection (control_listsel.cpp)

  // Reports a user selection with its code to the program.
  void Select(int code, const QItemSelection& selection);
  // A master's selection shown in this slave, without reports.
  void SlaveSelect(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);
  // The index of the same row and column path in this list's item model.
  QModelIndex TranslateIndex(const QModelIndex& index);
  // The view's model index of an item-model index (through the proxy).
  QModelIndex ToView(const QModelIndex& index) const;
  QModelIndex ToModel(const QModelIndex& index) const;

  // ------------------------------------------------ header and panes (control_listhead.cpp)

  // The panes of one item (cell, visible span, full span) drawn over
  // painter, or measured without one.
  void CommonCustomPaint(bool forempty, bool forheader, bool vertical, int i, const QModelIndex& index,
                         QPainter* painter, int trackx, const QStyleOptionViewItem& option, const QRect& rect,
                         bool cell, bool visiblespan, bool fullspan);
  // A click (single) or hover offered to the panes; -1 when none took it.
  int CustomMouseEvent(const QPoint& pos, const QPoint& offset, bool single, bool right,
                       const Model_Panes& views);
  // Compact lines of (left column, right column), -1 for none.
  std::vector<std::pair<int, int>> AnalyzeCompact();
  void PaintVerticalGrid(QPaintEvent* event);
  void SlotSectionResized(int logindex, int newsize);
  // Reports the user's finished resizes.
  void MouseReleased();

  // ------------------------------------------------ state

  Control_Selection* myselection = nullptr;
  QStyledItemDelegate* mydelegate = nullptr;  // a Control_ListDelegate; null for the column view
  bool tooltip_shown = false;
  bool ignorechange = false;
  bool ignorecurrentchange = false;
  bool ignoreexpansion = false;
  bool ignorexoffset = false;
  // User-resized sections not yet reported: logical column -> width
  // (negative: a new fitted width).
  QHash<int, int> newsectionsizes;
  uint32_t enlargecolcount = 0;
  uint32_t pendingselects = 0;
  uint32_t pendingyoffset = 0;
  bool intimerevent = false;
  bool ignorehighlight = false;
  uint32_t maxcolumns = 0;
  uint32_t maxrows = 0;
  uint32_t requestedheight = 0;
  bool yoffsetupdated = false;
  Model* basemodel = nullptr;
  Control_ProxyModel* proxymodel = nullptr;
  QPoint tooltip_offset;
  bool isslave = false;
  Control_ListInstance* sibling = nullptr;
  QHeaderView* myheader = nullptr;  // a Control_Header once its module is installed
  uint32_t fullcolumncount = 0;
  bool showhorizontalgrid = false;
  bool showverticalgrid = false;
  bool enhanceactivecolumn = false;
  bool checkdropenabledflag = false;
  bool checkdragenabledflag = false;
  bool checkusercheckableflag = false;
  uint32_t checkeditableflag = 0;
  QSet<int> holidaycolumns;  // window-relative
  bool transparentselection = false;
  bool linedndindicator = false;
  bool compactpaint = false;
  bool yfixed = false;
  QSet<int> multiline;
  bool uniformrowheight = true;
  QHash<QPersistentModelIndex, int> rowheightcache;
  QHash<QPersistentModelIndex, bool> paintedrows;
  bool bypassheightcache = true;
  int defaultrowheight = -1;

 private:
  // A key of the list to the framework, queued when it cannot run now.
  void Send(const Key& key);
  // The section sizes, modes and positions the program asks for.
  void UpdateSections();
  void UpdateScrollBars();
  // The view, kept by Init for the destructor.
  QAbstractItemView* view = nullptr;
  bool columnview = false;
};

// The window size of the item model: at most this many columns.
inline constexpr Natural Control_LISTWINDOW = 200;
// The most columns a list has.
inline constexpr Natural Control_LISTMAXCOLUMNS = 900000;
