// The list base: creation over the item model, the update cycle (column
// window, fitted columns, sections, offsets, scroll bars), the answers to
// the item model's questions about the top level, and the sort proxy.
#include "render/control_listinst.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTime>
#include <QWhatsThis>
#include <algorithm>
#include <climits>

#include "error/errors.h"
#include "render/control_listsel.h"
#include "render/control_state.h"
#include "render/key.h"
#include "util/autounlo.h"
#include "util/mainmode.h"

namespace {

// These are the factories shared by every list, set through SetParts; Init uses their header and
// delegate factories.
Control_ListParts listparts;

// Saturates instead of wrapping. Example: 3000000000 becomes INT_MAX.
int Clamped(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// ---------------------------------------------------------------- sort proxy

int Control_CompareSortValues(const QVariant& left, const QVariant& right) {
  // Two invalid values compare equal.
  if (!left.isValid()) return right.isValid() ? -1 : 0;
  // An empty value sorts first whichever side it is on.
  if (!right.isValid()) return 1;
  // Only operator< is needed. Values that are neither less nor greater, such as NaN doubles,
  // compare as 0.
  auto order = [](const auto& l, const auto& r) { return l < r ? -1 : r < l ? 1 : 0; };
  // The left value's type decides the comparison, and the right value is converted to it. Example:
  // Int 5 against the string "7" compares 5 with 7.
  switch (left.typeId()) {
    case QMetaType::Int:
      return order(left.toInt(), right.toInt());
    case QMetaType::UInt:
      return order(left.toUInt(), right.toUInt());
    case QMetaType::LongLong:
      return order(left.toLongLong(), right.toLongLong());
    case QMetaType::ULongLong:
      return order(left.toULongLong(), right.toULongLong());
    case QMetaType::QChar:
      return order(left.toChar(), right.toChar());
    case QMetaType::QDate:
      return order(left.toDate(), right.toDate());
    case QMetaType::QTime:
      return order(left.toTime(), right.toTime());
    case QMetaType::Double:
      return order(left.toDouble(), right.toDouble());
    case QMetaType::Float:
      return order(left.toFloat(), right.toFloat());
    case QMetaType::QByteArray:
      return order(left.toByteArray(), right.toByteArray());
    case QMetaType::QDateTime:
      return order(left.toDateTime(), right.toDateTime());
    default: {
      // The default comparison is case-sensitive by code unit, so "Zeta" sorts before "alpha".
      const int c = left.toString().compare(right.toString(), Qt::CaseSensitive);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
  }
}

bool Control_ProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Sort values are read from UserRole, the proxy's sort role set in Init.
  const int c = Control_CompareSortValues(left.data(Qt::UserRole), right.data(Qt::UserRole));
  if (c != 0) return c < 0;
  // lessThan gets source indexes, so ties fall back on source row order and equal keys keep the
  // model's order.
  return left.row() < right.row();
}

// ---------------------------------------------------------------- creation

Control_ListInstance::Control_ListInstance(const Recno_Ref& record) : Control_Instance(record) {}

Control_ListInstance::~Control_ListInstance() {
  // Nothing is detached during a premature close.
  if (Main_InPrematureClose()) return;
  if (sibling) {
    // The link is cleared on the other side only if it points back here; otherwise a warning is
    // written and only this side is cleared.
    if (sibling->sibling == this)
      sibling->sibling = nullptr;
    else
      WriteWarning("Cannot detach sibling");
    sibling = nullptr;
  }
  if (myselection) myselection->reset();
}

// Every list shares this one copy, and Parts returns a reference to it.
void Control_ListInstance::SetParts(const Control_ListParts& made) { listparts = made; }

const Control_ListParts& Control_ListInstance::Parts() { return listparts; }

// Init sets view, basemodel, myselection and myheader, which the update methods dereference, so it
// must run before them.
void Control_ListInstance::Init(bool columnview) {
  Control_State& s = Control_state;
  QAbstractItemView& v = *ToAbstractItemView();
  view = &v;
  this->columnview = columnview;
  const unsigned flags = Flags();
  compactpaint = (flags & 0x20000) != 0;
  enhanceactivecolumn = (flags & 0x800000) != 0;
  v.setTabKeyNavigation(enhanceactivecolumn);
  // With flag 0x800000, Tab moves between cells and single items are selected; otherwise whole
  // rows are selected.
  v.setSelectionBehavior(enhanceactivecolumn ? QAbstractItemView::SelectItems
                                             : QAbstractItemView::SelectRows);

  // Installing the model and the selection model moves no current cell of
  // the program's.
  QScopedValueRollback<bool> raised(ignorechange, true);
  AutoUnlocker<String> frame;
  const Recno_Ref header = Control_Direct(s.header, GetRecno(), false);
  const Recno_Ref empty = Control_Direct(s.empty, GetRecno(), false);
  basemodel = new Model(*this, header, empty, (flags & 0x10) != 0);
  // Flag 0x800 installs the model directly with no sorting. Otherwise a proxy sorts dynamically on
  // UserRole through Control_ProxyModel::lessThan.
  if (flags & 0x800) {
    v.setModel(basemodel);
  } else {
    proxymodel = new Control_ProxyModel(&v);
    proxymodel->setSourceModel(basemodel);
    proxymodel->setDynamicSortFilter(true);
    proxymodel->setSortRole(Qt::UserRole);
    v.setModel(proxymodel);
  }
  // setModel leaves the view with a selection model of its own, which is deleted once
  // Control_Selection replaces it.
  if (QItemSelectionModel* previous = v.selectionModel()) previous->deleteLater();
  myselection = new Control_Selection(v.model(), *this);
  v.setSelectionModel(myselection);

  // Without a header factory, a plain horizontal QHeaderView is used.
  myheader = listparts.header ? listparts.header(*this) : new QHeaderView(Qt::Horizontal, &v);
  myheader->setCascadingSectionResizes(false);
  myheader->setStretchLastSection(false);
  myheader->setDefaultAlignment(Qt::Alignment((flags & 0x10) ? 0x1081 : 0x81));
  myheader->setContextMenuPolicy(Qt::CustomContextMenu);
  myheader->setSortIndicatorShown((flags & 0x1000) != 0);

  v.setDropIndicatorShown(true);
  v.setDragDropMode(QAbstractItemView::InternalMove);
  v.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  v.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  v.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // Column views keep their delegate. A replaced delegate is deleted unless the factory returned
  // the same one.
  if (!columnview && listparts.delegate) {
    QAbstractItemDelegate* previous = v.itemDelegate();
    mydelegate = listparts.delegate(*this);
    v.setItemDelegate(mydelegate);
    if (previous != mydelegate) delete previous;
  }
  if (flags & 0x80000) v.setAttribute(Qt::WA_MacShowFocusRect, false);
  if (flags & 0x1000000) v.setFrameStyle(0);

  if (const Recno_Ref master = Control_Direct(s.master, GetRecno(), false)) {
    // The list is marked a slave even when its master is not found; VisibleUpdate then never
    // applies the program's y offset.
    isslave = true;
    if (Visual_Instance* found = s.foundry->Get(master)) {
      sibling = found->ToControl()->List();
      if (!sibling)
        WriteWarning("Master not a list");
      else if (sibling->sibling)
        WriteWarning("Cannot attach sibling");
      else
        sibling->sibling = this;
    } else {
      String text = master->ToString();
      // Str may be null, in which case an empty name is printed.
      const std::string name(text.Str() ? text.Str() : "", text.Length());
      WriteWarning("Master %s not found", name.c_str());
    }
  }
  transparentselection = (flags & 0x40000) != 0;
  linedndindicator = (flags & 0x80) != 0;
  showhorizontalgrid = Control_Direct(s.showhorizontalgrid, GetRecno(), false).GetBoolOrFalse();
}

// This is the absolute index of the model's first column; it is 0 without a model.
Natural Control_ListInstance::Offset() const { return basemodel ? basemodel->Offset() : 0; }

QWidget& Control_ListInstance::Widget() { return *ToAbstractItemView(); }

void Control_ListInstance::SelectAll() { ToAbstractItemView()->selectAll(); }

void Control_ListInstance::BeforeFlush() {
  Control_Instance::BeforeFlush();
  if (basemodel) basemodel->FlushRecnos();
}

// ---------------------------------------------------------------- updates

void Control_ListInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  SetStyle();
  // A weight of 0 fixes the size on that axis, and stretch is capped at 255, the most QSizePolicy
  // holds. Example: an x weight of 1000 gives stretch 255.
  const Natural xweight = Eval(s.xweight).GetNaturalOrZero();
  const Natural yweight = Eval(s.yweight).GetNaturalOrZero();
  QSizePolicy policy(xweight ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                     yweight ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  policy.setHorizontalStretch(int(std::min<Natural>(xweight, 255)));
  policy.setVerticalStretch(int(std::min<Natural>(yweight, 255)));
  SetSizePolicy(policy);
  yfixed = yweight == 0;
  const Natural m = Eval(s.maxrows).GetNaturalOrZero();
  // With a row limit the content is updated even while the list is hidden; without one,
  // VisibleUpdate does it.
  if (m != 0) UpdateContent();
  if (m != maxrows) {
    // The wheel policy is updated before maxrows is stored, while maxrows still holds the old
    // limit.
    UpdateWheelPolicy(unsigned(std::min<Natural>(m, UINT_MAX)), view->hasFocus());
    maxrows = uint32_t(std::min<Natural>(m, UINT32_MAX));
  }
}

void Control_ListInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  QAbstractItemView& v = *view;
  const unsigned flags = Flags();
  if (maxrows == 0) UpdateContent();
  v.setEnabled(Eval(s.enabled).GetBoolOrFalse());
  if (QWhatsThis::inWhatsThisMode()) v.setWhatsThis(Control_QString(Eval(s.help).GetStringOrEmpty()));
  // Alternating row colours need at least two sections, no compact paint and flag 0x2000 clear.
  v.setAlternatingRowColors(!compactpaint && myheader->count() >= 2 && !(flags & 0x2000));
  const Recno_Ref selectable = Eval(s.selectable);
  if (!selectable.GetBoolOrFalse())
    v.setSelectionMode(QAbstractItemView::NoSelection);
  else
    v.setSelectionMode((flags & 0x100) ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
  maxcolumns = uint32_t(std::min<Natural>(Eval(s.maxcolumns).GetNaturalOrZero(), UINT32_MAX));
  bool refit = false;
  // The fitted column count is read from yminsize. A change moves the content window now and
  // refits the columns after the sections are updated.
  const Natural fitted = std::min<Natural>(Eval(s.yminsize).GetNaturalOrZero(), UINT32_MAX);
  if (fitted != enlargecolcount) {
    enlargecolcount = uint32_t(fitted);
    UpdateContent();
    refit = true;
  }
  for (int c = 0; c < myheader->count(); c++) {
    // Program column indexes are absolute and 1-based, hence + Offset() + 1.
    if (EvalAt(s.isholidayat, Natural(c) + Offset() + 1).GetBoolOrFalse())
      holidaycolumns.insert(c);
    else
      holidaycolumns.remove(c);
  }
  UpdateSections();
  const bool h = Eval(s.showhorizontalgrid).GetBoolOrFalse();
  // Compact paint or a single column turns the vertical grid off whatever the program asks.
  const bool vgrid = compactpaint || fullcolumncount == 1 ? false : Eval(s.showverticalgrid).GetBoolOrFalse();
  if (h != showhorizontalgrid || vgrid != showverticalgrid) {
    showhorizontalgrid = h;
    showverticalgrid = vgrid;
    v.viewport()->update();
    Relayout();
  }
  if (refit) UpdateColumnSize();
  UpdateXOffset();
  // The program's y offset is applied once, and not for slaves or while another y offset is
  // pending.
  if (!isslave && pendingyoffset == 0 && !yoffsetupdated) {
    int y = Clamped(int64_t(Eval(s.yoffset).GetNaturalOrZero()));
    const int tolerance = ConvertYOffset(y);
    // Geometries are updated first so the scroll bar's range is current; setValue clamps to the
    // range.
    if (y != 0) UpdateGeometries();
    QScrollBar& bar = *v.verticalScrollBar();
    // The bar is left alone within the tolerance. The base ConvertYOffset returns 0, so there the
    // value must match exactly.
    if (bar.value() < y - tolerance || bar.value() > y + tolerance) {
      QScopedValueRollback<bool> raised(ignorechange, true);
      bar.setValue(y);
    }
    yoffsetupdated = true;
  }
  UpdateScrollBars();
}

void Control_ListInstance::UpdateSections() {
  Control_State& s = Control_state;
  QHeaderView& h = *myheader;
  const int count = h.count();
  // A single column or compact paint just stretches the last section to fill the view.
  if (count == 1 || compactpaint) {
    if (!h.stretchLastSection()) h.setStretchLastSection(true);
    return;
  }
  h.setStretchLastSection(false);
  QScopedValueRollback<bool> raised(ignorechange, true);
  const QHeaderView::ResizeMode mode =
      Eval(s.isdefault).GetBoolOrFalse() ? QHeaderView::Fixed : QHeaderView::Interactive;
  const bool movable = Eval(s.canreordercolumns).GetBoolOrFalse();
  h.setSectionsMovable(movable);
  h.setFirstSectionMovable(movable);
  const int64_t offset = int64_t(Offset());
  bool reorder = false;
  for (int c = 0; c < count; c++) {
    const Natural absolute = Natural(c) + Offset() + 1;
    // Size hints apply only without fitted columns, to sections not being dragged and not hidden.
    if (enlargecolcount == 0 && !newsectionsizes.contains(c) && !h.isSectionHidden(c))
      h.resizeSection(c, Clamped(int64_t(EvalAt(s.sizehintat, absolute).GetNaturalOrZero())));
    if (!h.isSectionHidden(c)) h.setSectionResizeMode(c, mode);
    // The program's position is absolute and 1-based, so it is compared to the visual index after
    // removing the window offset and 1.
    if (int64_t(EvalAt(s.positionat, absolute).GetNaturalOrZero()) - offset - 1 != h.visualIndex(c))
      reorder = true;
  }
  if (!reorder) return;
  // Position -> the logical column that claims it; the first claim wins.
  std::vector<int> claims(size_t(count), -1);
  // Positions of 0 are ignored. Positions out of range or already claimed only give a warning.
  for (int i = 1; i <= count; i++) {
    const Natural position = EvalAt(s.positionat, Natural(i) + Offset()).GetNaturalOrZero();
    if (position == 0) continue;
    const int64_t v = int64_t(position) - offset;
    if (v >= 1 && v - 1 < count && claims[size_t(v - 1)] < 0)
      claims[size_t(v - 1)] = i - 1;
    else
      WriteWarning("Strange position of column %u - %u", unsigned(i), unsigned(v - 1));
  }
  // Claimed columns are moved left into place in ascending order. Example: positions 3, 1, 2 give
  // claims [1, 2, 0]; moving 1 to 0 and then 2 to 1 yields visual order 1, 2, 0.
  for (int j = 0; j < count; j++) {
    if (claims[size_t(j)] < 0) continue;
    const int vi = h.visualIndex(claims[size_t(j)]);
    if (j < vi)
      h.moveSection(vi, j);
    else if (j > vi)
      WriteWarning("Skipping moveSection %d -> %d", vi, j);
  }
}

void Control_ListInstance::UpdateContent() {
  Control_State& s = Control_state;
  const Recno_Ref count = Eval(s.count2);
  Natural window = 0;
  int64_t offset = 0;
  // A missing count empties the window.
  if (!count) {
    fullcolumncount = 0;
  } else {
    const Natural n = std::min(count.GetNaturalOrZero(), Control_LISTMAXCOLUMNS);
    fullcolumncount = uint32_t(n);
    // Short lists show every column from offset 0, and without fitted columns the window also
    // starts at 0.
    if (n <= Control_LISTWINDOW) {
      window = n;
    } else if (enlargecolcount == 0) {
      window = Control_LISTWINDOW;
    } else {
      // The window moves only when the offset leaves the band of 40 to
      // 160 columns from its start; it never starts past the last
      // screenful of fitted columns.
      const int64_t x = int64_t(Eval(s.xoffset).GetNaturalOrZero());
      offset = int64_t(Offset());
      // Example: window start 0 and x offset 250 give a new start of 150; with 1000 columns and 5
      // fitted that stays 150, capped at 995.
      if (x < offset + 40 || x > offset + 160) offset = x - 100;
      offset = std::min(offset, int64_t(n) - int64_t(enlargecolcount));
      offset = std::max<int64_t>(offset, 0);
      window = std::min<Natural>(Control_LISTWINDOW, n - Natural(offset));
    }
  }
  const int sections = myheader->count();
  {
    QScopedValueRollback<bool> raised(ignorechange, true);
    // ignorechange is raised so the model's resets are not reported as the user's changes.
    basemodel->UpdateContent(window, Natural(offset), window);
  }
  const unsigned flags = Flags();
  // The header hides for compact paint, flag 0x20 or fewer than two columns, unless flag 0x200000
  // is set.
  const bool hide = !(flags & 0x200000) && (compactpaint || (flags & 0x20) || window < 2);
  myheader->setHidden(hide);
  if (myheader->count() != sections) UpdateColumnSize();
}

void Control_ListInstance::UpdateColumnSize() {
  // The method does nothing without fitted columns or during a drag, where SlotSectionResized
  // sizes the sections itself.
  if (enlargecolcount == 0 || !newsectionsizes.isEmpty()) return;
  // ignorexoffset is raised so the scrolling below is not taken as the user's x offset.
  QScopedValueRollback<bool> raised(ignorexoffset, true);
  QHeaderView& h = *myheader;
  const int64_t w = view->viewport()->width();
  // The first visible column is found before resizing so it can be kept at the left edge
  // afterwards.
  const int first = h.logicalIndexAt(0);
  int64_t previous = 0;
  for (int c = 0; c < h.count(); c++) {
    // Cumulative edges spread rounding so that each screenful sums to the viewport width. Example:
    // 500 px and 3 columns give edges 166, 333, 500, so the sizes are 166, 167, 167.
    const int64_t edge = (c + 1) * w / enlargecolcount;
    h.resizeSection(c, int(edge - previous));
    previous = edge;
  }
  if (first >= 0) {
    const int position = h.sectionPosition(first);
    view->horizontalScrollBar()->setValue(position);
    h.setOffset(position);
  }
  UpdateGeometries();
}

void Control_ListInstance::UpdateXOffset() {
  // The method does nothing while a fitted column is being dragged.
  if (enlargecolcount != 0 && !newsectionsizes.isEmpty()) return;
  const int64_t a = int64_t(Eval(Control_state.xoffset).GetNaturalOrZero()) - int64_t(Offset());
  int position, low, tolerance;
  if (enlargecolcount != 0) {
    // With fitted columns the offset is a column index within the window. Indexes outside it
    // change nothing.
    if (a < 0 || a >= myheader->count()) return;
    position = myheader->sectionPosition(int(a));
    // The bar stays within half a column of the column's start. Example: with 100 px columns and
    // column 3 at 300, a bar at 260 stays and one at 240 moves to 300.
    tolerance = myheader->sectionSize(0) / 2;
    low = position - tolerance;
  } else {
    // Without fitted columns the offset is a pixel value, matched exactly.
    position = low = Clamped(a);
    tolerance = 0;
  }
  QScrollBar& bar = *view->horizontalScrollBar();
  if (bar.value() < low || bar.value() > position + tolerance) {
    QScopedValueRollback<bool> raised(ignorechange, true);
    bar.setValue(position);
  }
}

void Control_ListInstance::UpdateWheelPolicy(unsigned rows, bool focused) {
  QScrollBar& bar = *view->verticalScrollBar();
  // A row-limited list without focus hides its bar. StrongFocus, unlike WheelFocus, gives no focus
  // on a wheel turn.
  if (rows != 0 && !focused) {
    bar.setEnabled(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetFocusPolicy(Qt::StrongFocus);
    return;
  }
  SetFocusPolicy(Qt::WheelFocus);
  bar.setEnabled(true);
  const Natural policy = Control_Direct(Control_state.scrollbarpolicy, GetRecno(), false).GetNaturalOrZero();
  // Bit 2 turns the bar off and wins over bit 1, which keeps it on.
  view->setVerticalScrollBarPolicy((policy & 2)   ? Qt::ScrollBarAlwaysOff
                                   : (policy & 1) ? Qt::ScrollBarAlwaysOn
                                                  : Qt::ScrollBarAsNeeded);
}

void Control_ListInstance::UpdateScrollBars() {
  const Natural s = Eval(Control_state.scrollbarpolicy).GetNaturalOrZero();
  // Bits 1 and 2 set the vertical bar and bits 4 and 8 the horizontal one, with the off bit
  // winning. A row-limited list without focus has no vertical bar, as in UpdateWheelPolicy.
  const Qt::ScrollBarPolicy vertical = (maxrows != 0 && !view->hasFocus()) || (s & 2) ? Qt::ScrollBarAlwaysOff
                                       : (s & 1)                                      ? Qt::ScrollBarAlwaysOn
                                                                                      : Qt::ScrollBarAsNeeded;
  const Qt::ScrollBarPolicy horizontal = (s & 8)   ? Qt::ScrollBarAlwaysOff
                                         : (s & 4) ? Qt::ScrollBarAlwaysOn
                                                   : Qt::ScrollBarAsNeeded;
  // A policy is set only when it changes.
  if (view->verticalScrollBarPolicy() != vertical) view->setVerticalScrollBarPolicy(vertical);
  if (view->horizontalScrollBarPolicy() != horizontal) view->setHorizontalScrollBarPolicy(horizontal);
}

// ---------------------------------------------------------------- view operations

void Control_ListInstance::UpdateHiddenColumns(Natural) {}
// These base defaults do nothing or return zero, an empty rect or false. ConvertYOffset leaves y
// unchanged and gives a tolerance of 0.
void Control_ListInstance::SetExpanded(const QModelIndex&, bool) {}
int Control_ListInstance::RowHeight(const QModelIndex&) { return 0; }
void Control_ListInstance::Relayout() {}
void Control_ListInstance::FinishEditing() {}
bool Control_ListInstance::IsDragging() { return false; }
QRect Control_ListInstance::DropRect() { return QRect(); }
int Control_ListInstance::ConvertYOffset(int&) { return 0; }
void Control_ListInstance::PrepareY2Write(int&) {}
void Control_ListInstance::ProcessDown() {}
int Control_ListInstance::IndexRowSizeHint(const QModelIndex&) { return 0; }

// ---------------------------------------------------------------- the item model's questions

Natural Control_ListInstance::GetRowCount() {
  Start();
  const Natural n = Eval(Control_state.count).GetNaturalOrZero();
  Stop();
  return n;
}

Recno_Ref Control_ListInstance::GetRow(Natural n) {
  Start();
  Recno_Ref row = EvalAt(Control_state.rowat, n);
  Stop();
  return row;
}

bool Control_ListInstance::CanUseRows() { return Control_state.rows != nullptr; }

std::vector<Recno_Ref> Control_ListInstance::GetRows() {
  std::vector<Recno_Ref> rows;
  // Without a rows expression the result is empty; CanUseRows tells callers whether to ask.
  if (!Control_state.rows) return rows;
  Start();
  rows = Model_Elements(*Control_state.rows, GetRecno());
  Stop();
  return rows;
}

bool Control_ListInstance::CanUseExpandedRows() { return Control_state.expandedrows != nullptr; }

Control_List::RowSet Control_ListInstance::GetExpandedRows() {
  RowSet rows;
  if (!Control_state.expandedrows) return rows;
  Start();
  // Duplicate elements collapse in the set.
  for (const Recno_Ref& e : Model_Elements(*Control_state.expandedrows, GetRecno())) rows.insert(e);
  Stop();
  return rows;
}

Recno_Ref Control_ListInstance::GetSortKeyFor(const Recno_Ref& element) {
  Control_State& s = Control_state;
  Start();
  Recno_Ref key = Get1(*s.sortkeyfor, *s.controlrow, element);
  Stop();
  return key;
}

bool Control_ListInstance::IsSortKeyDescending() {
  return Control_Direct(Control_state.issortkeydescending, GetRecno(), false).GetBoolOrFalse();
}

Recno_Ref Control_ListInstance::GetCurrentRow(bool firstupdate) {
  // Once the view has a current index, the program's current row is not asked for except on the
  // first update, so it never overrides the user's cell; a null Recno_Ref is returned then.
  if (!firstupdate && GetCurrentIndex().isValid()) return Recno_Ref();
  Start();
  Recno_Ref row = Eval(Control_state.currentrow);
  Stop();
  return row;
}

int Control_ListInstance::GetCurrentColumn() {
  Start();
  const Recno_Ref column = Eval(Control_state.currentcolumn);
  Stop();
  // The program's 1-based absolute column becomes a 0-based index in the window. Example: column 0
  // with offset 0 gives -1.
  return Clamped(int64_t(column.GetNaturalOrZero()) - int64_t(Offset()) - 1);
}

QModelIndex Control_ListInstance::GetCurrentIndex() {
  return myselection ? ToModel(myselection->currentIndex()) : QModelIndex();
}

bool Control_ListInstance::CanEditColumn(int column) {
  // A zero checkeditableflag or a negative column answers false without evaluating.
  if (checkeditableflag == 0 || column < 0) return false;
  Start();
  const bool can = EvalAt(Control_state.caneditat, Natural(column) + Offset() + 1).GetBoolOrFalse();
  Stop();
  return can;
}

bool Control_ListInstance::CanEditColumn0(int column) {
  if (column < 0) return false;
  return Control_Direct(Control_state.caneditat, At(Natural(column) + Offset() + 1), false).GetBoolOrFalse();
}

bool Control_ListInstance::CanToggleColumn(int column) {
  if (!checkusercheckableflag || column < 0) return false;
  Start();
  const bool can = EvalAt(Control_state.cantoggleat, Natural(column) + Offset() + 1).GetBoolOrFalse();
  Stop();
  return can;
}

void Control_ListInstance::ToggleColumn(int column) {
  // Keys carry the absolute 0-based column, whereas evaluations take 1-based columns.
  Send(Key(Key::TOOLTIP, column + int(Offset()), 0, false, false, true, 1));
}

namespace {

// A horizontal drop offset as the program gets it.
Natural EncodedXDelta(int xdelta) {
  // Non-negative deltas are shifted by 1 and negative ones are put above 1000000. Example: 0 gives
  // 1, 5 gives 6 and -5 gives 1000005, so 0 is never produced.
  return xdelta >= 0 ? Natural(xdelta) + 1 : 1000000 + Natural(-int64_t(xdelta));
}

}  // namespace

bool Control_ListInstance::CanDropSelectionBefore(int row, int xdelta) {
  Control_State& s = Control_state;
  AutoUnlocker<String> frame;
  Start();
  const Recno_Ref at = At(Natural(row) + 1);
  // The per-offset question is preferred. Without it, the row alone is asked and xdelta is
  // ignored.
  const Recno_Ref can = s.candropbefore
                            ? GetFor(*s.candropbefore, s.controlnaturalnatural->CreateBuild(
                                                           at, Control_Natural(EncodedXDelta(xdelta))))
                            : GetFor(*s.candropselectionbefore, at);
  Stop();
  return can.GetBoolOrFalse();
}

void Control_ListInstance::DropSelectionBefore(int row, int xdelta) {
  // Unlike the question above, the key carries the raw row and delta.
  Send(Key(Key::MOUSEDEPRESS, row, xdelta, false, false, false, 1));
}

void Control_ListInstance::DragMoveBefore(int row, int xdelta) {
  Send(Key(Key::DRAGMOVE, row, xdelta, false, false, false, 1));
}

void Control_ListInstance::SelectProcessed() {
  // The count never goes below zero.
  if (pendingselects > 0) pendingselects--;
}

void Control_ListInstance::Send(const Key& key) { Process(key, true); }
