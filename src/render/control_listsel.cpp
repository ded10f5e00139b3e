// The list's selection: the user's selections reported by code (to the
// rows' own methods when the program binds them, else range by range to
// the control), the program's "Row_Selected" mirrored without a report,
// and the master's selection shown in its slave.
#include "render/control_listsel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "render/control_listinst.h"
#include "render/key.h"
#include "render/model.h"

namespace {

using SelectionFlags = QItemSelectionModel::SelectionFlags;

// A further range of one report.
constexpr int FURTHERRANGE = 8;

// Ranges widened to whole rows or whole columns, merged.
QItemSelection Expanded(const QItemSelection& selection, SelectionFlags command) {
  if (!(command & (QItemSelectionModel::Rows | QItemSelectionModel::Columns))) return selection;
  QItemSelection expanded;
  for (const QItemSelectionRange& range : selection) {
    const QAbstractItemModel* model = range.model();
    if (!model) continue;
    const QModelIndex parent = range.parent();
    QModelIndex from, to;
    if (command & QItemSelectionModel::Rows) {
      from = model->index(range.top(), 0, parent);
      to = model->index(range.bottom(), model->columnCount(parent) - 1, parent);
    } else {
      from = model->index(0, range.left(), parent);
      to = model->index(model->rowCount(parent) - 1, range.right(), parent);
    }
    if (from.isValid() && to.isValid()) expanded.merge(QItemSelection(from, to), QItemSelectionModel::Select);
  }
  return expanded;
}

// The rows of a selection as ranges of contiguous rows under each parent
// (in the order the parents first appear), each over all columns: the
// proxy maps a range cell by cell, and the program gets rows.
QItemSelection RowRanges(const QItemSelection& selection) {
  std::vector<std::pair<QPersistentModelIndex, std::set<int>>> parents;
  const QAbstractItemModel* model = nullptr;
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid()) continue;
    model = range.model();
    auto at = std::find_if(parents.begin(), parents.end(),
                           [&](const auto& p) { return p.first == range.parent(); });
    if (at == parents.end()) at = parents.insert(parents.end(), {QPersistentModelIndex(range.parent()), {}});
    for (int r = range.top(); r <= range.bottom(); r++) at->second.insert(r);
  }
  QItemSelection rows;
  for (const auto& [parent, set] : parents) {
    const int last = std::max(model->columnCount(parent) - 1, 0);
    for (auto r = set.begin(); r != set.end();) {
      const int top = *r;
      int bottom = top;
      while (++r != set.end() && *r == bottom + 1) bottom++;
      rows.append(QItemSelectionRange(model->index(top, 0, parent), model->index(bottom, last, parent)));
    }
  }
  return rows;
}

bool SameRows(const QItemSelectionRange& a, const QItemSelectionRange& b) {
  return a.parent() == b.parent() && a.top() == b.top() && a.bottom() == b.bottom();
}

}  // namespace

int Control_SelectionCode(SelectionFlags command, bool& empty) {
  const bool clear = command & QItemSelectionModel::Clear;
  const bool select = command & QItemSelectionModel::Select;
  const bool deselect = command & QItemSelectionModel::Deselect;
  const bool toggle = command & QItemSelectionModel::Toggle;
  const bool current = command & QItemSelectionModel::Current;
  empty = false;
  if (clear) {
    empty = deselect || !(select || toggle);
    return 1;
  }
  if (toggle) return current ? 7 : 4;
  if (deselect) return current ? 6 : 3;
  empty = !select;
  return current ? 5 : 2;
}

Control_Selection::Control_Selection(QAbstractItemModel* model, Control_ListInstance& owner)
    : QItemSelectionModel(model, &owner.Widget()), owner(owner) {}

void Control_Selection::select(const QItemSelection& selection, SelectionFlags command) {
  const QItemSelection expanded = Expanded(selection, command);
  bool empty = false;
  const int code = Control_SelectionCode(command, empty);
  const QItemSelection current = this->selection();
  const bool unchanged = command == QItemSelectionModel::ClearAndSelect && selection.size() == 1 &&
                         current.size() == 1 && SameRows(selection.first(), current.first());
  if (!unchanged) owner.Select(code, empty ? QItemSelection() : expanded);
  DoSelect(selection, command);
}

void Control_Selection::clear() {
  select(QItemSelection(), QItemSelectionModel::Clear);
  setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void Control_Selection::DoSelect(const QItemSelection& selection, SelectionFlags command) {
  QItemSelectionModel::select(selection, command | QItemSelectionModel::Rows);
  if (owner.sibling) owner.sibling->SlaveSelect(selection, command);
}

// ---------------------------------------------------------------- the list's side

QModelIndex Control_ListInstance::ToView(const QModelIndex& index) const {
  return proxymodel ? proxymodel->mapFromSource(index) : index;
}

QModelIndex Control_ListInstance::ToModel(const QModelIndex& index) const {
  return proxymodel ? proxymodel->mapToSource(index) : index;
}

void Control_ListInstance::Select(int code, const QItemSelection& selection) {
  const QItemSelection mapped =
      RowRanges(proxymodel ? proxymodel->mapSelectionToSource(selection) : selection);
  bool afterselect2 = false;
  if (Model::SupportsSelect2()) {
    basemodel->Select2(mapped);
    afterselect2 = true;
  } else if (Model::SupportsSelect1()) {
    if (basemodel->Select1(mapped, code)) return;
  } else if (!mapped.isEmpty()) {
    int rangecode = code;
    for (const QItemSelectionRange& range : mapped) {
      if (range.parent().isValid()) {
        // The item model takes two at once and the last when the parent
        // row has processed the range.
        pendingselects += 3;
        basemodel->Select(range.parent(), rangecode, range.top(), range.bottom());
      } else {
        pendingselects++;
        Send(Key(Key::TRIPLECLICK, range.top(), range.bottom(), false, false, false, rangecode));
      }
      rangecode = FURTHERRANGE;
    }
    return;
  }
  pendingselects++;
  if (afterselect2 && (code == 3 || code == 4))
    Send(Key(Key::SPACE, code == 4, false, true));
  else
    Send(Key(code == 1 ? Key::ESCAPE : Key::SPACE, false, code > 4, false));
}

void Control_ListInstance::SelectionChanged(const QModelIndex& index, bool selected) {
  if (isslave || pendingselects > 0 || !myselection) return;
  const QModelIndex shown = ToView(index);
  if (!shown.isValid() || myselection->isSelected(shown) == selected) return;
  // To the row's last column in the view's model: a column past it would
  // not be an index of the sort proxy.
  const int last = std::max(shown.column(), shown.model()->columnCount(shown.parent()) - 1);
  myselection->DoSelect(QItemSelection(shown, shown.siblingAtColumn(last)),
                        selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

QModelIndex Control_ListInstance::TranslateIndex(const QModelIndex& index) {
  if (!index.isValid() || !basemodel) return QModelIndex();
  const QModelIndex parent = TranslateIndex(index.parent());
  if (index.parent().isValid() && !parent.isValid()) return QModelIndex();
  if (!basemodel->hasIndex(index.row(), index.column(), parent)) return QModelIndex();
  return basemodel->index(index.row(), index.column(), parent);
}

void Control_ListInstance::SlaveSelect(const QItemSelection& selection,
                                       QItemSelectionModel::SelectionFlags command) {
  if (!myselection) return;
  // The master's ranges in its item model, then the same paths in ours,
  // then our view's model.
  QItemSelection source = selection;
  if (!selection.isEmpty())
    if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(selection.first().model()))
      source = proxy->mapSelectionToSource(selection);
  QItemSelection translated;
  for (const QItemSelectionRange& range : source) {
    // By rows: the slave's columns need not match the master's.
    const QModelIndex from = TranslateIndex(range.model()->index(range.top(), 0, range.parent()));
    const QModelIndex to = TranslateIndex(range.model()->index(range.bottom(), 0, range.parent()));
    if (from.isValid() && to.isValid())
      translated.merge(QItemSelection(from, to), QItemSelectionModel::Select);
  }
  if (proxymodel) translated = proxymodel->mapSelectionFromSource(translated);
  myselection->QItemSelectionModel::select(translated, command | QItemSelectionModel::Rows);
}
