// Row reconciliation: a node's children read again and merged into the
// rows it has. Row instances whose record is still there move to its new
// position with their cached cells, rows that need one get an instance,
// the instances of rows that are gone are deleted, the view's persistent
// indexes follow their rows, and the view hears of it only when something
// changed. Also the current row: where the program's current record lands,
// and the view's current last row that the program gives another parent.
#include <map>

#include "error/errors.h"
#include "render/model.h"
#include "render/model_state.h"

namespace {

// A node deeper than this shows no children.
constexpr uint32_t MAXLEVEL = 256;

using Model_Positions = std::map<Recno_Ref, int, Visual_RecnoOrder>;

bool SameRecords(const std::vector<Recno_Ref>& a, const std::vector<Recno_Ref>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!Visual_RecnoEqual(a[i], b[i])) return false;
  return true;
}

}  // namespace

// Returns the new row of currentrecno when it is found among the children, otherwise -1. Positions
// maps each record to the row its instance lands on, and -1 marks an instance that has not been
// placed yet.
int Model_Node::UpdateRows0(int oldcurrentrow, const Recno_Ref& currentrecno) {
  const size_t oldcount = rows.size();
  std::vector<Recno_Ref> oldrecords, oldinstances;
  Model_Positions positions;
  for (const Row& row : rows) {
    oldrecords.push_back(row.recno);
    oldinstances.push_back(row.instance ? row.instance->GetRecno() : Recno_Ref());
    // Every existing instance starts unplaced. Any entry still at -1 after the loop below has its
    // instance deleted.
    if (row.instance) positions[row.instance->GetRecno()] = -1;
  }

  RowSet expanded;
  if (CanUseExpandedChildren()) expanded = ExpandedChildren();
  // The current record joins the expanded set, so it gets an instance wherever it turns up among
  // the children.
  if (currentrecno) expanded.insert(currentrecno);

  int result = -1;
  std::vector<Recno_Ref> newrecords, newinstances;
  // A node outside these conditions reads no children, so all its rows and instances go.
  const bool hasrows = level <= MAXLEVEL && (model.forcepainted || painted || IsExpanded());
  if (hasrows) {
    const bool descending = model.IsSortKeyDescending();
    Natural count;
    std::vector<Recno_Ref> children;
    const bool usechildren = CanUseChildren();
    if (usechildren) {
      children = Children();
      count = Natural(children.size());
    } else {
      count = GetChildrenCount();
    }
    // An expanded node without an expanded set gives every child an instance.
    const bool forced = !CanUseExpandedChildren() && IsExpanded();
    newrecords.reserve(count);
    newinstances.reserve(count);
    for (Natural i = 0; i < count; i++) {
      // A descending sort reads the children list backwards. With count 3, row 0 takes
      // children[2].
      Recno_Ref record = usechildren ? SortKeyFor(children[descending ? count - 1 - i : i]) : GetChildAt(i);
      Recno_Ref instance;
      if (record) {
        // Requested is kept by position, not by record: a row that RowAt has asked for keeps an
        // instance at the same place even if its record changed.
        bool wanted = forced || (i < oldcount && rows[i].requested);
        auto inset = expanded.find(record);
        if (inset != expanded.end()) {
          expanded.erase(inset);
          if (Visual_RecnoEqual(record, currentrecno)) result = int(i);
          wanted = true;
        }
        if (wanted) {
          auto placed = positions.find(record);
          // A record that appears twice gets an instance only at its first row. The later row
          // finds a position already set and stays without one.
          if (placed == positions.end() || placed->second == -1) {
            positions[record] = int(i);
            instance = record;
          }
        }
      }
      newrecords.push_back(record);
      newinstances.push_back(instance);
    }
  }

  // When records and instance choices match in order, nothing is signalled, made or deleted.
  if (SameRecords(newinstances, oldinstances) && SameRecords(newrecords, oldrecords)) return result;

  const QModelIndex self = NodeIndex(0);
  // The about-to-change signal has to go out before the rows are swapped.
  QModelIndexList persistent = model.LayoutToChange(self);
  QModelIndexList from, to;
  for (const QModelIndex& index : persistent)
    if (ParentFromIndex(index) == this && size_t(index.row()) < oldcount) from.append(index);

  Rows fresh(newrecords.size());
  // The requested flags are carried over by index, so at most the shorter of the two row counts
  // keeps them.
  for (size_t e = 0; e < oldcount && e < fresh.size(); e++) fresh[e].requested = rows[e].requested;
  std::vector<Model_RowInstance*> doomed;
  QModelIndexList vanished;
  for (Row& row : rows) {
    if (!row.instance) continue;
    const int p = positions[row.instance->GetRecno()];
    // An unplaced instance is deleted. Every persistent index inside it, including ones at any
    // depth below it, is invalidated.
    if (p == -1) {
      doomed.push_back(row.instance);
      for (const QModelIndex& index : persistent) {
        Model_Node* node = ParentFromIndex(index);
        if (node == row.instance || (node && node->IsChildOf(row.instance))) vanished.append(index);
      }
    } else {
      fresh[size_t(p)].instance = row.instance;
      row.instance->position = p;
    }
  }
  std::vector<Model_RowInstance*> made;
  for (size_t k = 0; k < fresh.size(); k++) {
    fresh[k].recno = newrecords[k];
    if (!fresh[k].instance && newinstances[k]) {
      fresh[k].instance = new Model_RowInstance(*this, int(k), newinstances[k], level + 1);
      made.push_back(fresh[k].instance);
    }
  }
  // The old rows stay alive in old until this method returns, and the doomed instances live on
  // until after LayoutChanged.
  Rows old;
  old.swap(rows);
  rows.swap(fresh);

  for (const QModelIndex& index : from) {
    const size_t i = size_t(index.row());
    // An index on a row with an instance follows that instance. An index on a row without one
    // stays at the same row, unless that row is gone or it now holds an instance and is not the
    // old current row. In that case it is invalidated.
    if (oldinstances[i]) {
      const int p = positions[oldinstances[i]];
      to.append(p == -1 ? QModelIndex() : model.CreateIndex(p, index.column(), this));
    } else if (i >= rows.size() || (int(i) != oldcurrentrow && newinstances[i])) {
      to.append(QModelIndex());
    } else {
      to.append(index);
    }
  }
  for (const QModelIndex& index : vanished) {
    from.append(index);
    to.append(QModelIndex());
  }
  model.LayoutChanged(self, from, to);

  // Deletion waits until the view has dropped the indexes that pointed into these nodes.
  for (Model_RowInstance* instance : doomed) delete instance;
  // New instances start their own update only after the view sees the new layout.
  for (Model_RowInstance* instance : made) instance->StartUpdateStop();
  return result;
}

void Model_Node::UpdateRows() {
  // While the program names a current record, the view's current moves to that record's row. The
  // current column is kept, at least 0, and the view does not scroll.
  if (Recno_Ref current = model.GetCurrentRow()) {
    const int r = UpdateRows0(-1, current);
    if (r != -1) model.SetCurrentIndex(ChildIndex(r, std::max(model.GetCurrentColumn(), 0)), true);
    return;
  }
  int oldcurrentrow = -1;
  // Only the top level looks at the view's current row.
  if (level == 0) {
    const QModelIndex index = model.GetCurrentIndex();
    if (index.isValid() && ParentFromIndex(index) == this) oldcurrentrow = index.row();
  }
  Recno_Ref passed;
  // This applies only when the view's current row is this node's last row and that row has an
  // instance.
  if (oldcurrentrow != -1 && size_t(oldcurrentrow) + 1 == rows.size() && rows.back().instance) {
    Model_RowInstance* moving = rows.back().instance;
    passed = moving->GetRecno();
    if (Model_state.parent) {
      Recno_Ref parent = moving->Parent();
      // The row moves when its parent record is not among this node's records. It goes under the
      // row showing that parent, or under the root when no such row can take it.
      if (!HasRecno(parent)) {
        WriteWarning("current changing parent %p %d", static_cast<void*>(this), oldcurrentrow);
        Model_Node* target = &model;
        if (parent) {
          Visual_Instance* shown = Model_state.rowfoundry->Get(parent);
          // A row cannot become its own parent or its descendants' child.
          Model_RowInstance* row = shown ? shown->ToRow() : nullptr;
          if (row && row != moving && !row->IsChildOf(moving))
            target = row;
          else
            WriteWarning("new parent does not exist");
        }
        const QModelIndex self = NodeIndex(0);
        QModelIndexList persistent = model.LayoutToChange(self);
        // The row keeps its instance and that instance's subtree, and is appended as the target's
        // last row with an empty recno.
        rows.pop_back();
        Row moved;
        moved.instance = moving;
        target->rows.push_back(std::move(moved));
        const int position = int(target->rows.size()) - 1;
        moving->position = position;
        moving->owner = target;
        WriteWarning("new parent %p %d", static_cast<void*>(target), position);
        QModelIndexList to;
        // Only indexes at the moved row are remapped, keeping their column. All others stay as
        // they are.
        for (const QModelIndex& index : persistent)
          to.append(ParentFromIndex(index) == this && index.row() == oldcurrentrow
                        ? model.CreateIndex(position, index.column(), target)
                        : index);
        model.LayoutChanged(self, persistent, to);
        // With the row gone, the merge below runs with no current row and no record to keep.
        passed = Recno_Ref();
        oldcurrentrow = -1;
      }
    }
  }
  UpdateRows0(oldcurrentrow, passed);
}

void Model_Node::GoToChild(const Recno_Ref& child, Natural column) {
  QModelIndex current = model.GetCurrentIndex();
  const int oldcurrentrow = current.isValid() && ParentFromIndex(current) == this ? current.row() : -1;
  // The column argument is 1-based. When child gets a row, the current index moves there.
  // Otherwise an invalid current stays invalid, the same column keeps the index as is, and any
  // other column moves to a sibling on the same row.
  const int r = UpdateRows0(oldcurrentrow, child);
  current = model.GetCurrentIndex();
  QModelIndex next;
  if (r != -1)
    next = ChildIndex(r, int(column) - 1);
  else if (!current.isValid())
    next = QModelIndex();
  else if (int(column) == current.column() + 1)
    next = current;
  else
    next = current.sibling(current.row(), int(column) - 1);
  model.SetCurrentIndex(next, false);
}
