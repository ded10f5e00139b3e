// The tree's construction, its slots, its share of the list's update cycle
// (sorting, pan drag, multi-line and hidden columns, the row limit), the
// fitted reformat, whole-column scrolling, the master/slave scroll coupling,
// the row header's geometry and the tree's other Qt handlers. The keyboard
// and editing live in control_treekeys.cpp.
#include "render/control_tree.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>

#include "error/errors.h"
#include "render/control_common.h"
#include "render/control_listhead.h"
#include "render/control_listview.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/model.h"

namespace {

// How long a scroll value the other list of a pair could not take waits
// before it is offered again.
constexpr int SYNCRETRYMS = 500;

// Set while the program's expansion of a row is applied.
bool insetexpanded = false;

}  // namespace

// The margins and custom arguments are not used; only the record and the parent reach the tree.
Control_Instance* Control_MakeTree(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_TreeInstance(record, parent);
}

// ---------------------------------------------------------------- creation

Control_TreeInstance::Control_TreeInstance(const Recno_Ref& record, QWidget* parent)
    : Control_TreeView(parent), Control_ListInstance(record) {
  // Qt's row and scroll signals go to the overriding slots below. The horizontal value reaches
  // XOffsetChanged, which scrollTo and resizeEvent silence through ignorexoffset.
  connect(this, &QTreeView::activated, this, &Control_TreeView::Activated);
  connect(this, &QTreeView::clicked, this, &Control_TreeView::Clicked);
  connect(this, &QTreeView::expanded, this, &Control_TreeView::Expanded);
  connect(this, &QTreeView::collapsed, this, &Control_TreeView::Collapsed);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &Control_TreeView::XOffsetChanged);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &Control_TreeView::YOffsetChanged);

  // Rows of different heights go through the height cache.
  uniformrowheight = true;
  bypassheightcache = false;
  defaultrowheight = -1;
  fullcolumncount = 1;
  Init(false);
  const unsigned flags = Flags();
  setAnimated(true);
  // setHeader connects the header's handle double click to resizeColumnToContents, so the two
  // disconnects must follow it. Disconnecting a connection that does not exist does nothing.
  setHeader(myheader);
  // A double click on a section's edge is the program's (or the fitted
  // reformat), never Qt's sizing to the contents.
  // (Qt connects it by name in some versions, by member in others.)
  disconnect(myheader, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
  disconnect(myheader, &QHeaderView::sectionHandleDoubleClicked, this, &QTreeView::resizeColumnToContents);
  // Kept equal to uniformrowheight; VisibleUpdate changes the two together.
  setUniformRowHeights(true);
  setRootIsDecorated((flags & 0x200) != 0);
  // A double click does not toggle the row; it goes through mouseDoubleClickEvent.
  setExpandsOnDoubleClick(false);

  connect(myheader, &QHeaderView::sectionClicked, this, &Control_TreeView::SectionClicked);
  connect(myheader, &QHeaderView::sectionMoved, this, &Control_TreeView::SectionMoved);
  connect(myheader, &QWidget::customContextMenuRequested, this, &Control_TreeView::HeaderMenuRequested);
  connect(myheader, &QHeaderView::sectionResized, this, &Control_TreeView::ColumnResized);
  connect(myheader, &QHeaderView::sectionHandleDoubleClicked, this,
          &Control_TreeView::SectionHandleDoubleClicked);

  // With the header hidden, CalculateHeight and updateGeometries leave out its height.
  if (compactpaint || (flags & 0x20)) myheader->hide();
  if (flags & 0x400000) setIndentation(0);

  // The row header follows the vertical scroll bar through its offset. updateGeometries places it
  // right of the viewport and sizes each section to its row.
  if (flags & 0x100000) {
    verticalheader = new Control_Header(Qt::Vertical, *this);
    verticalheader->setParent(this);
    verticalheader->setModel(model());
    verticalheader->setVisible(true);
    verticalheader->setSectionResizeMode(QHeaderView::Fixed);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, verticalheader, &QHeaderView::setOffset);
  }

  // A slave listens to its master's vertical bar and to its own. Marking MASTER first makes the
  // first SyncScrollBars copy the master's value here, and SyncScrollBars fails on NONE.
  if (isslave && sibling) {
    connect(sibling->ToAbstractItemView()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &Control_TreeView::MasterScrollBarChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &Control_TreeView::SlaveScrollBarChanged);
    scrollbarchanged = Control_ScrollSide::MASTER;
    SyncScrollBars();
  }
}

// The timer is stopped after BeforeDestruction, so no auto-scroll tick reaches a half-destroyed
// tree.
Control_TreeInstance::~Control_TreeInstance() {
  BeforeDestruction();
  autoscrolltimer.stop();
}

void Control_TreeInstance::Send(const Key& key) { Process(key, true); }

QPoint Control_TreeInstance::GlobalPointer() const { return pointer ? pointer() : QCursor::pos(); }

QPoint Control_TreeInstance::ViewportPointer() const { return viewport()->mapFromGlobal(GlobalPointer()); }

// ---------------------------------------------------------------- slots

void Control_TreeInstance::Activated() { Control_ListActivated(*this); }

// Without that flag, a single click is only Qt's selection.
void Control_TreeInstance::Clicked() {
  if (Flags() & 0x40) Send(Key(Key::TRIGGER, false, false, false));
}

// ignoreexpansion is raised by SetExpanded, so an expansion the program made is not reported back.
// The view index is mapped to the item model first.
void Control_TreeInstance::Expanded(const QModelIndex& index) {
  if (ignoreexpansion) return;
  basemodel->ExpansionModified(ToModel(index), true);
}

void Control_TreeInstance::Collapsed(const QModelIndex& index) {
  if (ignoreexpansion) return;
  basemodel->ExpansionModified(ToModel(index), false);
}

void Control_TreeInstance::SectionClicked(int logical) { Control_ListSectionClicked(*this, logical); }

// ignorechange is raised while Qt lays out in updateGeometries, so moves made there are not sent.
// The column goes out absolute: logical plus Offset().
void Control_TreeInstance::SectionMoved(int logical, int, int newvisual) {
  if (ignorechange) return;
  Send(Key(Key::CLICK, logical + int(Offset()), newvisual, false, false, true, 1));
}

void Control_TreeInstance::ColumnResized(int logical, int, int newsize) {
  SlotSectionResized(logical, newsize);
  PaintColumnResized(logical);
}

void Control_TreeInstance::HeaderMenuRequested(const QPoint& pos) { Control_ListHeaderMenu(*this, pos); }

void Control_TreeInstance::XOffsetChanged(int value) {
  if (!ignorexoffset) Control_ListXOffsetChanged(*this, value);
}

void Control_TreeInstance::YOffsetChanged(int value) { SlotYOffsetChanged(value); }

// Without fitted columns the widths are spread at once. Otherwise the REFORMAT key lets the
// program decide.
void Control_TreeInstance::SectionHandleDoubleClicked(int) {
  if (enlargecolcount == 0)
    ReformatColumns();
  else
    Send(Key(Key::REFORMAT, false, false, false));
}

// ---------------------------------------------------------------- master and slave

void Control_TreeInstance::MasterScrollBarChanged(int) {
  // inscrollbarsync drops the valueChanged that SyncScrollBars' own setValue causes. While a copy
  // waits on the retry timer, only the side is updated, and the retry copies whichever side moved
  // last.
  if (inscrollbarsync) return;
  const Control_ScrollSide before = scrollbarchanged;
  scrollbarchanged = Control_ScrollSide::MASTER;
  if (before == Control_ScrollSide::NONE) SyncScrollBars();
}

void Control_TreeInstance::SlaveScrollBarChanged(int) {
  if (inscrollbarsync) return;
  const Control_ScrollSide before = scrollbarchanged;
  scrollbarchanged = Control_ScrollSide::SLAVE;
  if (before == Control_ScrollSide::NONE) SyncScrollBars();
}

// Reaching here inside a sync, or with nothing to copy, is fatal.
void Control_TreeInstance::SyncScrollBars() {
  if (inscrollbarsync || scrollbarchanged == Control_ScrollSide::NONE)
    AssertFail(ERROR_INTERNAL, CONTROL_TAG, 170);
  // The master went away while a copy waited.
  if (!sibling) {
    scrollbarchanged = Control_ScrollSide::NONE;
    return;
  }
  // Raised for the copy so the other bar's valueChanged does not come back through the slots.
  QScopedValueRollback<bool> raised(inscrollbarsync, true);
  QScrollBar& master = *sibling->ToAbstractItemView()->verticalScrollBar();
  QScrollBar& slave = *verticalScrollBar();
  QScrollBar& from = scrollbarchanged == Control_ScrollSide::MASTER ? master : slave;
  QScrollBar& to = scrollbarchanged == Control_ScrollSide::MASTER ? slave : master;
  // When the other bar cannot take the value yet, setValue clamps it. For example, the master is
  // at 300 while the slave's maximum is still 250, so the slave reads 250. The copy is then
  // offered again after SYNCRETRYMS. The retry checks again because a later move may already have
  // synced. The timer is bound to this, so it is dropped with the tree.
  to.setValue(from.value());
  if (to.value() != from.value())
    QTimer::singleShot(SYNCRETRYMS, this, [this] {
      if (scrollbarchanged != Control_ScrollSide::NONE && !inscrollbarsync) SyncScrollBars();
    });
  else
    scrollbarchanged = Control_ScrollSide::NONE;
}

// ---------------------------------------------------------------- the list base's operations

QStyleOptionViewItem Control_TreeInstance::ViewOptions() {
  QStyleOptionViewItem option;
  // Qt's defaults for an item option of this view.
  initViewItemOption(&option);
  return option;
}

// Leaves Qt's editing state, so the view takes keys and clicks as before.
void Control_TreeInstance::FinishEditing() { setState(NoState); }

int Control_TreeInstance::RowHeight(const QModelIndex& index) {
  // rowHeight needs a view index, so an item-model index is mapped through ToView first.
  return rowHeight(index.model() == basemodel ? ToView(index) : index);
}

void Control_TreeInstance::Relayout() {
  if (isslave && sibling) setUniformRowHeights(sibling->uniformrowheight);
  scheduleDelayedItemsLayout();
}

// Start and Stop bracket the evaluations. Only the first Control_LISTWINDOW view columns are set.
// View column c is program column c + Offset() + 1, one-based. Under compactpaint only column 0
// shows. Columns that already match are left alone.
void Control_TreeInstance::UpdateHiddenColumns(Natural columncount) {
  Control_State& s = Control_state;
  Start();
  const int count = int(std::min<Natural>(columncount, Control_LISTWINDOW));
  for (int c = 0; c < count; c++) {
    const bool hidden =
        compactpaint ? c != 0 : EvalAt(s.collapsibleat, Natural(c) + Offset() + 1).GetBoolOrFalse();
    if (isColumnHidden(c) != hidden) setColumnHidden(c, hidden);
  }
  Stop();
}

void Control_TreeInstance::SetExpanded(const QModelIndex& index, bool expanded) {
  // The flag is raised for the call, so a second SetExpanded from within Qt's expansion trips the
  // assertion. ignoreexpansion keeps Expanded and Collapsed from reporting the change.
  if (insetexpanded) AssertFail(ERROR_INTERNAL, CONTROL_TAG, 210);
  QScopedValueRollback<bool> nested(insetexpanded, true);
  QScopedValueRollback<bool> raised(ignoreexpansion, true);
  QTreeView::setExpanded(ToView(index), expanded);
}

// A sibling reads this through IsDragging to mirror the drop rectangle in PaintDropIndicator.
bool Control_TreeInstance::IsDragging() { return state() == DraggingState; }

void Control_TreeInstance::GoTo(const Recno_Ref& row, Natural column) { basemodel->GoToChild(row, column); }

// ---------------------------------------------------------------- updates

void Control_TreeInstance::HiddenUpdate() {
  Control_ListInstance::HiddenUpdate();
  // maxrows 0 is no row limit, and the height is left as it is. A negative height is taken as 0.
  if (maxrows == 0) return;
  requestedheight = uint32_t(std::max(CalculateHeight(nullptr), 0));
  ApplyRequestedHeight();
}

void Control_TreeInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  Control_ListInstance::VisibleUpdate();
  // Qt sorts again (and connects the header again) on every call.
  const bool sorting = Eval(s.customtab).GetBoolOrFalse();
  // Only a change is applied, because setSortingEnabled sorts again on each call.
  if (sorting != isSortingEnabled()) setSortingEnabled(sorting);

  // The program names the sort column one-based and absolute, 1000000
  // added for descending; 0 is the item model's own order.
  Natural n = Eval(s.active).GetNaturalOrZero();
  Qt::SortOrder order = Qt::AscendingOrder;
  // For example, 1000003 with Offset() 0 is descending on view column 2. 2 with Offset() 5 gives
  // -4, which is clamped to -1: unsorted.
  if (n > 1000000) {
    order = Qt::DescendingOrder;
    n -= 1000000;
  }
  const int64_t column = n == 0 ? -1 : std::max<int64_t>(int64_t(n) - int64_t(Offset()) - 1, -1);
  // Sorting reads every row: only when the order changes.
  const int sortcolumn = int(std::min<int64_t>(column, INT32_MAX));
  // Without a proxy it always sorts.
  if (!proxymodel || proxymodel->sortColumn() != sortcolumn || proxymodel->sortOrder() != order)
    sortByColumn(sortcolumn, order);

  const bool pan = Eval(s.focusable).GetBoolOrFalse();
  // Only a change of mode resets the cursor, so a closed hand during a drag is not overwritten on
  // every update.
  if (pan != pandragmode) {
    pandragmode = pan;
    setCursor(pan ? Qt::OpenHandCursor : Qt::ArrowCursor);
  }

  // A slave takes its master's uniformity in Relayout instead.
  if (isslave) return;
  const Natural count = compactpaint ? fullcolumncount : Natural(myheader->count());
  QSet<int> columns;
  for (Natural c = 0; c < count; c++)
    if (EvalAt(s.multilineat, c + Offset() + 1).GetBoolOrFalse()) columns.insert(int(c));
  const bool uniform = columns.isEmpty();
  // Nothing changed: no relayout.
  if (columns == multiline && uniform == uniformrowheight) return;
  multiline = columns;
  uniformrowheight = uniform;
  setUniformRowHeights(uniform);
  scheduleDelayedItemsLayout();
  // Lets a slave take the new uniformity.
  if (sibling) sibling->Relayout();
}

bool Control_TreeInstance::Consume(const Key& key, bool wontretry) {
  // Reformats before the list base handles the key, so it sees the new widths.
  if (key.GetKey() == Key::REFORMAT && enlargecolcount == 0) ReformatColumns();
  return Control_ListInstance::Consume(key, wontretry);
}

void Control_TreeInstance::ApplyRequestedHeight() {
  setMinimumHeight(int(requestedheight));
  if (yfixed) setMaximumHeight(int(requestedheight));
}

// indexBelow follows expanded children, so the limit counts shown rows, not top-level ones.
// Example: maxrows 3 with 20-pixel rows and offset 0 stops on the fourth row. reached is true, y
// is its top 60 and cut is 60, so the height is 64 plus the header and scroll bar. With only two
// rows, y is the second row's bottom 39, cut is -1 and the height is 43 plus the same.
int Control_TreeInstance::CalculateHeight(int* cut) {
  const int offset = verticalOffset();
  // The first row, in a column that shows (its rectangle may be empty but
  // has the row's top and bottom).
  QModelIndex row = indexAt(QPoint(0, -offset));
  // indexAt at x 0 finds nothing when that column is hidden, so the first row of the first visible
  // section is taken.
  if (!row.isValid() && model())
    for (int v = 0; v < myheader->count() && !row.isValid(); v++)
      if (!myheader->isSectionHidden(myheader->logicalIndex(v)))
        row = model()->index(0, myheader->logicalIndex(v));
  int y = -offset;
  bool reached = false;
  if (row.isValid()) {
    uint32_t steps = 0;
    while (steps < maxrows) {
      const QModelIndex below = indexBelow(row);
      if (!below.isValid()) break;
      row = below;
      steps++;
    }
    reached = steps == maxrows;
    const QRect rect = visualRect(row);
    y = reached ? rect.top() : rect.bottom();
  }
  if (cut) *cut = reached ? y : -1;
  int height = y + offset + 4;
  if (!myheader->isHidden()) height += myheader->height();
  if (horizontalScrollBar()->isVisibleTo(this)) height += horizontalScrollBar()->height();
  return height;
}

// ---------------------------------------------------------------- fitted reformat

void Control_TreeInstance::ReformatColumns() {
  // A stretched section already fills the width, so nothing changes. With no width at all there is
  // nothing to spread.
  if (enlargecolcount != 0) return;
  QHeaderView& h = *myheader;
  int64_t total = 0;
  for (int c = 0; c < h.count(); c++) {
    if (h.isSectionHidden(c)) continue;
    if (h.sectionResizeMode(c) == QHeaderView::Stretch) return;
    total += h.sectionSize(c);
  }
  if (total == 0) return;
  // In 64 bits: the running sum times the viewport's width outgrows 32
  // bits with wide columns.
  const int64_t vw = viewport()->width();
  int64_t acc = 0, previous = 0;
  // The edges are taken from the running sum, so rounding does not add up and the last edge lands
  // on the viewport's width. Example: sections 100 and 300 in a viewport of 600 give edges 150 and
  // 600, so widths 150 and 450.
  for (int c = 0; c < h.count(); c++) {
    if (h.isSectionHidden(c)) continue;
    acc += h.sectionSize(c);
    const int64_t edge = acc * vw / total;
    const int width = int(edge - previous);
    previous = edge;
    h.resizeSection(c, width);
    newsectionsizes[c] = width;
  }
  // Runs with newsectionsizes filled by the loop above.
  MouseReleased();
}

// ---------------------------------------------------------------- scrolling

void Control_TreeInstance::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (ignorescrollto) return;
  // In per-pixel mode Qt's own scrolling is kept. Otherwise the horizontal bar counts visible
  // columns.
  if (horizontalScrollMode() == ScrollPerPixel) {
    QTreeView::scrollTo(index, hint);
    return;
  }
  QScrollBar& bar = *horizontalScrollBar();
  {
    QScopedValueRollback<bool> raised(ignorexoffset, true);
    // Qt scrolls only vertically here. The horizontal value is restored with ignorexoffset raised,
    // so no offset is reported and no content moves.
    const int keep = bar.value();
    QTreeView::scrollTo(index, hint);
    bar.setValue(keep);
  }
  if (!index.isValid()) return;
  const QHeaderView& h = *header();
  const int column = index.column();
  const int c = h.sectionPosition(column);
  const int x = h.sectionSize(column);
  const int last = h.visualIndex(column);
  int d = last;
  const int off = h.offset();
  int vw = viewport()->width();
  // A column within the right edge and not cut on the left keeps the position. A column cut on the
  // left becomes the first shown (d stays at its visual index).
  if (hint != PositionAtCenter && c + x - off <= vw) {
    if (c - off >= 0) return;
  } else {
    if (hint == PositionAtCenter) vw /= 2;
    int64_t width = x;
    // Walks left while the columns still fit. Example: a 100-pixel column with 150-pixel columns
    // to its left in a 400-pixel viewport: 250 and 400 fit, 550 does not, so two columns stay on
    // its left.
    while (d > 0) {
      width += h.sectionSize(h.logicalIndex(d - 1));
      if (width > vw) break;
      d--;
    }
  }
  // The bar counts only shown columns, so hidden sections before d are taken off.
  int hidden = 0;
  for (int v = 0; v < d; v++)
    if (h.isSectionHidden(h.logicalIndex(v))) hidden++;
  bar.setValue(d - hidden);
}

void Control_TreeInstance::scrollContentsBy(int dx, int dy) {
  // While ignorexoffset is raised, horizontal moves of the bar do not move the content.
  if (ignorexoffset) dx = 0;
  QTreeView::scrollContentsBy(dx, dy);
}

void Control_TreeInstance::resizeEvent(QResizeEvent* event) {
  Control_ListResized(*this);
  {
    QScopedValueRollback<bool> raised(ignorexoffset, true);
    QTreeView::resizeEvent(event);
  }
  UpdateColumnSize();
  // The header can keep an offset that the bar no longer has.
  if (horizontalScrollBar()->value() == 0 && myheader->offset() != 0) myheader->setOffset(0);
}

void Control_TreeInstance::wheelEvent(QWheelEvent* event) {
  if (!Control_ListWheelLeftToParent(*this, *event)) QTreeView::wheelEvent(event);
}

// ---------------------------------------------------------------- row header

void Control_TreeInstance::updateGeometries() {
  // Setting margins and resizing sections can lead back here, so a nested call returns at once.
  if (inupdategeometries) return;
  QScopedValueRollback<bool> guard(inupdategeometries, true);
  {
    QScopedValueRollback<bool> raised(ignorechange, true);
    QTreeView::updateGeometries();
  }
  if (!verticalheader) return;
  // The right margin is the row header's width, and the top margin is the header's height.
  const int hh = myheader->isHidden() ? 0 : myheader->sizeHint().height();
  const int vw = std::max(verticalheader->sizeHint().width(), verticalheader->minimumWidth());
  setViewportMargins(0, hh, vw, 0);
  const QRect vg = viewport()->geometry();
  if (!myheader->isHidden()) {
    myheader->setGeometry(vg.left(), vg.top() - hh, vg.width(), hh);
    // updateGeometries is a protected slot of the headers, so it is reached through the
    // meta-object.
    QMetaObject::invokeMethod(myheader, "updateGeometries");
  }
  verticalheader->setGeometry(vg.right() + 1, vg.top(), vw, vg.height());
  QMetaObject::invokeMethod(verticalheader, "updateGeometries");
  // Row header sections and rows are walked together until either runs out, each section sized to
  // its row.
  QModelIndex row = model() ? model()->index(0, 0) : QModelIndex();
  for (int r = 0; r < verticalheader->count() && row.isValid(); r++, row = indexBelow(row))
    if (verticalheader->sectionSize(r) != rowHeight(row)) verticalheader->resizeSection(r, rowHeight(row));
}

// ---------------------------------------------------------------- other handlers

bool Control_TreeInstance::event(QEvent* event) {
  if (Control_WhatsThisClicked(event)) return true;
  // Qt's show handling runs with ignorescrollto raised, so it cannot scroll the view.
  if (event->type() == QEvent::Show) {
    QScopedValueRollback<bool> raised(ignorescrollto, true);
    return QTreeView::event(event);
  }
  return QTreeView::event(event);
}

void Control_TreeInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QTreeView::showEvent(event);
}

// The flag covers Qt's handling too. resizetimer is killed on its first tick, so it fires once.
void Control_TreeInstance::timerEvent(QTimerEvent* event) {
  QScopedValueRollback<bool> raised(intimerevent, true);
  QTreeView::timerEvent(event);
  if (event->timerId() == autoscrolltimer.timerId()) {
    AutoScrollStep();
  } else if (resizetimer != -1 && event->timerId() == resizetimer) {
    killTimer(resizetimer);
    resizetimer = -1;
    ApplyRequestedHeight();
  }
}

void Control_TreeInstance::mousePressEvent(QMouseEvent* event) {
  // In content coordinates (scroll offsets added), so the drag distance and the drawn line survive
  // scrolling.
  pressedpos = event->position().toPoint() + QPoint(horizontalOffset(), verticalOffset());
  QTreeView::mousePressEvent(event);
}

void Control_TreeInstance::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!Control_ListEmptyDoubleClick(*this, event->position().toPoint()))
    QTreeView::mouseDoubleClickEvent(event);
}

void Control_TreeInstance::contextMenuEvent(QContextMenuEvent* event) {
  Control_ListContextMenu(*this, *event);
}

bool Control_TreeInstance::viewportEvent(QEvent* event) {
  // Order matters: a pan drag takes the mouse before the list base and before Qt's selection.
  if (pandragmode && PanDrag(event)) return true;
  bool result = false;
  if (PaintViewportEvent(event, result)) return result;
  if (event->type() == QEvent::LayoutRequest) updateGeometries();
  return QTreeView::viewportEvent(event);
}

bool Control_TreeInstance::PanDrag(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return false;
  // Only press, release and move reach here, so the cast holds.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = mouse->scenePosition();
  if (type == QEvent::MouseButtonPress) {
    // Other buttons go on to Qt.
    if (mouse->button() != Qt::LeftButton) return false;
    pandragpos = at;
    setCursor(Qt::ClosedHandCursor);
    return true;
  }
  // The origin marks no press held; release and moves then go to Qt.
  if (pandragpos == QPointF(0, 0)) return false;
  if (type == QEvent::MouseButtonRelease) {
    pandragpos = QPointF(0, 0);
    setCursor(Qt::OpenHandCursor);
    return true;
  }
  // The content follows the pointer: a move of 10 pixels right lowers the horizontal value by 10.
  const QPointF d = at - pandragpos;
  if (d.x() != 0) horizontalScrollBar()->setValue(int(horizontalScrollBar()->value() - d.x()));
  if (d.y() != 0) verticalScrollBar()->setValue(int(verticalScrollBar()->value() - d.y()));
  pandragpos = at;
  return true;
}

void Control_TreeInstance::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The list base sees the change before Qt's handling.
  SlotCurrentChanged(current, previous);
  QTreeView::currentChanged(current, previous);
}
