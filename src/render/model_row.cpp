// Row and cell instances of the item model: what a row reads of the
// program (its children, sort keys, selection, expansion, drop permission),
// its cells by absolute column with the cached values of each role, and the
// panes of cells and row spans.
#include <QVariant>

#include "render/model.h"
#include "render/model_state.h"
#include "render/pane.h"
#include "render/toolkit.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/timer.h"

namespace {

// Takes the pointer by reference so that the caller's field is nulled after the delete;
// CustomPaint and BeforeFlush can then call it again on the same field without deleting twice.
void DeletePane(Pane*& pane) {
  delete pane;
  pane = nullptr;
}

// The role code a Qt role reads; 0 for none.
int RoleCode(int role) {
  // GetData uses each code as bit 1 << code of stored and as slot values[code - 1], so codes run
  // from 1 to 12. The display role follows Model_usedisplaytype: 1 gives code 1, 2 gives 11, and
  // any other value gives 12. It therefore shares a cached slot with UserRole + 1 or UserRole + 2.
  switch (role) {
    case Qt::DisplayRole:
      return Model_usedisplaytype == 1 ? 1 : Model_usedisplaytype == 2 ? 11 : 12;
    case Qt::DecorationRole:
      return 8;
    case Qt::ToolTipRole:
      return 7;
    case Qt::FontRole:
      return 3;
    case Qt::TextAlignmentRole:
      return 4;
    case Qt::BackgroundRole:
      return 9;
    case Qt::ForegroundRole:
      return 6;
    case Qt::CheckStateRole:
      return 5;
    case Qt::UserRole:
      return 2;
    case Qt::UserRole + 1:
      return 11;
    case Qt::UserRole + 2:
      return 12;
  }
  // Any other role gets 0, which GetData answers with an empty QVariant without asking the
  // program.
  return 0;
}

}  // namespace

// Find gives the first element under key and an iterator in found.second that may be null, and
// StepNext is followed until it yields no record. The iterator is deleted here, so the caller owns
// nothing. A key with no elements gives an empty vector.
std::vector<Recno_Ref> Model_Elements(BagRunTime_Base& bag, const Recno_Ref& key) {
  std::vector<Recno_Ref> elements;
  BagRunTime_Found found = bag.Find(key, Recno_Ref());
  Recno_Ref element = found.first.first;
  while (element) {
    elements.push_back(element);
    // A null iterator means the first element is the only one.
    if (!found.second) break;
    element = found.second->StepNext(Recno_Ref()).first;
  }
  delete found.second;
  return elements;
}

// ---------------------------------------------------------------- rows

Model_RowInstance::Model_RowInstance(Model_Node& owner, int position, const Recno_Ref& record, uint32_t level)
    : Model_Node(owner.model, false, level),
      Visual_Instance(*Model_state.rowfoundry, record),
      owner(&owner),
      position(position) {}

// The three span cells exist only once they have been asked for, so they may still be null here,
// which delete allows.
Model_RowInstance::~Model_RowInstance() {
  for (auto& [column, item] : items) delete item;
  delete header;
  delete visiblespan;
  delete fullspan;
  // The rows below go with the node.
  DeleteRows();
}

Natural Model_RowInstance::GetChildrenCount() {
  Start();
  // An absent count reads as 0.
  Natural n = Get(*Model_state.childrencount).GetNaturalOrZero();
  Stop();
  return n;
}

Recno_Ref Model_RowInstance::GetChildAt(Natural i) {
  Start();
  // The program counts children from 1, so index i goes as i + 1: GetChildAt(0) asks for child 1.
  Recno_Ref child = Get1(*Model_state.childat, *Model_state.rownatural, Model_Natural(i + 1));
  Stop();
  return child;
}

// The owner builds the index from this row's position, so position has to stay in step with where
// the owner holds the row.
QModelIndex Model_RowInstance::NodeIndex(int column) { return owner->ChildIndex(position, column); }

// Walks up the owner chain: true for the direct owner or for any ancestor of it.
bool Model_RowInstance::IsChildOf(const Model_Node* node) const {
  return owner == node || owner->IsChildOf(node);
}

Recno_Ref Model_RowInstance::SortKeyFor(const Recno_Ref& element) {
  Start();
  Recno_Ref key = Get1(*Model_state.sortkeyfor, *Model_state.rowrow, element);
  Stop();
  return key;
}

// The bag is optional; ExpandedChildren dereferences it, so check this first.
bool Model_RowInstance::CanUseExpandedChildren() { return Model_state.expandedchildren != nullptr; }

Model_Node::RowSet Model_RowInstance::ExpandedChildren() {
  RowSet set;
  Start();
  for (const Recno_Ref& e : Model_Elements(*Model_state.expandedchildren, GetRecno())) set.insert(e);
  Stop();
  return set;
}

// The bag is optional; Children dereferences it, so check this first.
bool Model_RowInstance::CanUseChildren() { return Model_state.children != nullptr; }

std::vector<Recno_Ref> Model_RowInstance::Children() {
  std::vector<Recno_Ref> children;
  Start();
  children = Model_Elements(*Model_state.children, GetRecno());
  Stop();
  return children;
}

bool Model_RowInstance::HasRecno(const Recno_Ref& record) { return Visual_RecnoEqual(GetRecno(), record); }

// Cells are keyed by absolute column, the view column plus model.offset, and a missing cell gets a
// (Row, natural) record with natural key + 1. For example, column 2 at offset 5 gives key 7 and
// natural 8.
Model_ItemInstance& Model_RowInstance::GetItem(int column) {
  int key = column + int(model.offset);
  auto at = items.find(key);
  if (at != items.end()) return *at->second;
  Recno_Ref record = Model_state.rownatural->CreateBuild(GetRecno(), Model_Natural(Natural(key + 1)));
  Model_ItemInstance* item = new Model_ItemInstance(*this, key, record);
  items.emplace(key, item);
  return *item;
}

// Creates the span cell in the given slot on first use; its negative column keeps it apart from
// the real columns, and its natural is the Model constant passed in.
Model_ItemInstance& Model_RowInstance::Span(Model_ItemInstance*& span, int column, Natural second) {
  if (!span)
    span = new Model_ItemInstance(*this, column, Model_state.rownatural->CreateBuild(GetRecno(), Model_Natural(second)));
  return *span;
}

Model_ItemInstance& Model_RowInstance::GetHeader() { return Span(header, -1, Model::HEADERCELL); }

// All three panes share one height but each has its own width; each cell's CustomPaint returns its
// cached tree when its size is unchanged.
Model_Panes Model_RowInstance::CustomPaint(int column, int height, int cellw, int visiblew, int fullw) {
  Pane* full = Span(fullspan, -3, Model::FULLSPAN).CustomPaint(QSize(fullw, height));
  Pane* visible = Span(visiblespan, -2, Model::VISIBLESPAN).CustomPaint(QSize(visiblew, height));
  Pane* cell = GetItem(column).CustomPaint(QSize(cellw, height));
  return {cell, {visible, full}};
}

// Drops cached cells at or past columns + offset and, when the offset changed, cells before it;
// offset 3 with 4 columns keeps keys 3 to 6. A changed offset refreshes the row's first 1000 view
// columns, and a changed full count refreshes absolute column 0, which sits at view column
// -offset.
void Model_RowInstance::TrimColumns(int columns, bool offsetchanged, bool fullcountchanged) {
  const int offset = int(model.offset);
  for (auto at = items.begin(); at != items.end();) {
    if (at->first >= columns + offset || (offsetchanged && at->first < offset)) {
      delete at->second;
      at = items.erase(at);
    } else {
      ++at;
    }
  }
  if (offsetchanged) owner->CellChanged(position, 0, 1000);
  if (fullcountchanged) owner->CellChanged(position, -offset, 1);
}

bool Model_RowInstance::CanDropSelectionBefore(int row, int xdelta) {
  Model_State& s = Model_state;
  Start();
  Recno_Ref at = s.rownatural->CreateBuild(GetRecno(), Model_Natural(Natural(row + 1)));
  // The row goes as row + 1. With candropbefore bound, xdelta is added through Model_Encoded, so 0
  // goes as 1 and -2 as 1000002.
  Recno_Ref allowed = s.candropbefore
                          ? GetFor(*s.candropbefore, s.cell->CreateBuild(at, Model_Natural(Model_Encoded(xdelta))))
                          : GetFor(*s.candropselectionbefore, at);
  Stop();
  return Model_Truth(allowed);
}

bool Model_RowInstance::Draggable() {
  Start();
  bool draggable = Get(*Model_state.draggable).GetBoolOrFalse();
  Stop();
  return draggable;
}

Recno_Ref Model_RowInstance::Parent() {
  Start();
  Recno_Ref parent = Get(*Model_state.parent);
  Stop();
  return parent;
}

void Model_RowInstance::BeforeFlush() {
  Visual_Instance::BeforeFlush();
  FlushRecnos();
}

// A selected of -1 skips the selection check. Otherwise the cached 0 or 1 is compared with the
// program's value, and the owner hears of it only when it changes. Expansion is compared the same
// way each time, and the child rows update after the row's own state.
void Model_RowInstance::Update() {
  Model_State& s = Model_state;
  if (selected != -1) {
    int now = Get(*s.selected).GetBoolOrFalse() ? 1 : 0;
    if (now != selected) {
      selected = now;
      owner->SelectionChanged(NodeIndex(0), now != 0);
    }
  }
  bool now = Get(*s.expanded).GetBoolOrFalse();
  if (now != expanded) {
    expanded = now;
    owner->ExpansionChanged(NodeIndex(0), now);
  }
  UpdateRows();
}

// ---------------------------------------------------------------- cells

Model_ItemInstance::Model_ItemInstance(Model_RowInstance& owner, int column, const Recno_Ref& record)
    : Visual_Instance(*Model_state.itemfoundry, record), owner(owner), column(column) {}

// custompaint may be null here.
Model_ItemInstance::~Model_ItemInstance() { DeletePane(custompaint); }

// stored holds one bit per role code marking its slot as filled; the tool-tip role, code 7, uses
// bit 1 << 7 and values[6]. Codes 1 and 7 format times as text, and code 2 keeps raw bytes.
QVariant Model_ItemInstance::GetData(int role) {
  const int code = RoleCode(role);
  if (code == 0) return QVariant();
  const uint32_t bit = 1u << code;
  if (stored & bit) return values[code - 1];
  Model_State& s = Model_state;
  AutoUnlocker<String> frame;
  Start();
  Recno_Ref value = GetFor(*s.valueatfor, s.cell->CreateBuild(GetRecno(), Model_Natural(Natural(code))));
  QVariant converted = Model::ParseVariant(value, code == 1 || code == 7, code == 2);
  // A value read after the slice ran out may be pending: asked again later.
  const bool off = Timer::IsOff();
  Stop();
  if (!off) {
    values[code - 1] = converted;
    stored |= bit;
  }
  return converted;
}

// A non-positive size, or the size last painted, returns the cached tree without asking the
// program. Otherwise the program is asked for a tree of width by height through the paint holder,
// and a missing record gives no pane.
Pane* Model_ItemInstance::CustomPaint(QSize size) {
  if (size.width() <= 0 || size.height() <= 0 || size == lastsize) return custompaint;
  Model_State& s = Model_state;
  AutoUnlocker<String> frame;
  Start();
  Recno_Ref at = s.size->CreateBuild(Model_Natural(Natural(size.width())), Model_Natural(Natural(size.height())));
  Recno_Ref pane = GetFor(*s.displayatfor, s.paint->CreateBuild(GetRecno(), at));
  Pane* built = pane ? Toolkit::Root(pane) : nullptr;
  const bool off = Timer::IsOff();
  Stop();
  // Out of time: the old tree stays, and its old size, so that the next
  // paint tries again.
  if (off) {
    DeletePane(built);
    return custompaint;
  }
  // custompaint owns its tree, so the previous tree is freed before the new one takes its place.
  DeletePane(custompaint);
  custompaint = built;
  lastsize = size;
  return custompaint;
}

// Resetting lastsize to -1 by -1 makes the next CustomPaint of any positive size rebuild rather
// than return the freed, now null tree.
void Model_ItemInstance::BeforeFlush() {
  Visual_Instance::BeforeFlush();
  DeletePane(custompaint);
  lastsize = QSize(-1, -1);
}

// Clears the value cache and the painted size so that the next reads go back to the program. Span
// cells (column below -1) refresh the row's first 1000 view columns; other cells refresh only
// their own view column, the absolute column minus the offset.
void Model_ItemInstance::Update() {
  stored = 0;
  lastsize = QSize(-1, -1);
  if (column < -1)
    owner.owner->CellChanged(owner.position, 0, 1000);
  else
    owner.owner->CellChanged(owner.position, column - int(owner.model.offset), 1);
}
