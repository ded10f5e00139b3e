// The item model in front of Qt's views: indexes over the node tree, data
// and header labels from the cell instances, flags and drag and drop, the
// column window, layout and change signals, and the custom-painted cells.
#include <QAbstractItemView>
#include <QMimeData>
#include <QTreeView>
#include <algorithm>

#include "render/key.h"
#include "render/model.h"
#include "render/model_state.h"

namespace {

// The data set under this format is empty. A drop acts on the control's selection, and the format
// only shows that the drag came from this model.
const char MIMETYPE[] = "application/x-current-selection";

// The probes of drop permission: the control and a row, each 100 to the right.
constexpr int CONTROLPROBE = 999999;
// These are passed as the row to the CanDropSelectionBefore checks in flags, with PROBEDELTA as
// the horizontal offset.
constexpr int ROWPROBE = 9999999;
constexpr int PROBEDELTA = 100;

}  // namespace

// The root is a node at level 0 that counts as painted. A view other than a tree view sets
// forcepainted, so every node reads its children whether it is expanded or not.
Model::Model(Control_List& parentview, const Recno_Ref& header, const Recno_Ref& empty, bool wrapcolumnlabels)
    : Model_Node(*this, true, 0),
      QAbstractItemModel(parentview.ToAbstractItemView()),
      parentview(parentview),
      wrapcolumnlabels(wrapcolumnlabels),
      forcepainted(!qobject_cast<QTreeView*>(parentview.ToAbstractItemView())) {
  // The header and empty rows sit at positions -1 and -2. They are owned here and kept outside
  // rows.
  if (header) headerrow = new Model_RowInstance(*this, -1, header, 0);
  if (empty) emptyrow = new Model_RowInstance(*this, -2, empty, 0);
}

Model::~Model() {
  delete headerrow;
  delete emptyrow;
  DeleteRows();
}

// ---------------------------------------------------------------- the root

Natural Model::GetChildrenCount() { return parentview.GetRowCount(); }
// The control's rows are 1-based, so child 0 is row 1.
Recno_Ref Model::GetChildAt(Natural i) { return parentview.GetRow(i + 1); }
Recno_Ref Model::SortKeyFor(const Recno_Ref& element) { return parentview.GetSortKeyFor(element); }
bool Model::CanUseExpandedChildren() { return parentview.CanUseExpandedRows(); }
Model_Node::RowSet Model::ExpandedChildren() { return parentview.GetExpandedRows(); }
bool Model::CanUseChildren() { return parentview.CanUseRows(); }
std::vector<Recno_Ref> Model::Children() { return parentview.GetRows(); }

// ---------------------------------------------------------------- indexes

Model_RowInstance* Model_RowOf(const Model& model, const QModelIndex& index) {
  // An invalid index names the root, which is not a row, so it gives null.
  if (!index.isValid()) return nullptr;
  return static_cast<Model_RowInstance*>(model.NodeFromIndex(index));
}

QModelIndex Model::CreateIndex(int row, int column, Model_Node* node) const {
  // Columns past the last one are clamped to it. With a fullcolumncount of 0, the column becomes
  // -1.
  if (column >= int(fullcolumncount)) column = int(fullcolumncount) - 1;
  return createIndex(row, column, node);
}

Model_Node* Model::NodeFromIndex(const QModelIndex& index) const {
  Model* self = const_cast<Model*>(this);
  // An invalid index or a negative row stands for the root itself.
  if (index.row() < 0 || !index.isValid()) return self;
  Model_Node* node = ParentFromIndex(index);
  // Even this const lookup calls RowAt, which marks the row requested and may create its instance.
  return node ? node->RowAt(index.row()) : nullptr;
}

QModelIndex Model::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0) return QModelIndex();
  Model_Node* node = NodeFromIndex(parent);
  return node ? CreateIndex(row, column, node) : QModelIndex();
}

QModelIndex Model::parent(const QModelIndex& index) const {
  Model_Node* node = ParentFromIndex(index);
  return node ? node->NodeIndex(0) : QModelIndex();
}

bool Model::hasChildren(const QModelIndex& parent) const {
  // Only column 0 can have children.
  if (parent.column() > 0) return false;
  if (!parent.isValid()) return RowCount() > 0;
  Model_Node* node = ParentFromIndex(parent);
  return node && node->HasChildrenAt(parent.row());
}

int Model::rowCount(const QModelIndex& parent) const {
  if (parent.column() >= 1) return 0;
  Model_Node* node = NodeFromIndex(parent);
  return node ? int(node->RowCount()) : 0;
}

// Qt sees columncount, while data and headers answer up to fullcolumncount.
int Model::columnCount(const QModelIndex&) const { return int(columncount); }

QVariant Model::data(const QModelIndex& index, int role) const {
  if (index.column() < 0 || index.column() >= int(fullcolumncount)) return QVariant();
  Model_RowInstance* row = Model_RowOf(*this, index);
  if (!row) return QVariant();
  // On a row's first data request, selected moves from -1 to 0 and its record is postponed once.
  if (row->selected == -1) {
    row->selected = 0;
    Model_state.rowfoundry->Postpone(row->GetRecno());
  }
  return row->GetItem(index.column()).GetData(role);
}

bool Model::setData(const QModelIndex& index, const QVariant&, int role) {
  if (role != Qt::CheckStateRole) return false;
  // The value is ignored: any check-state edit toggles the whole column in the control.
  parentview.ToggleColumn(index.column());
  return true;
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || !headerrow || section < 0 || section >= int(fullcolumncount))
    return QVariant();
  if (headerrow->selected == -1) {
    headerrow->selected = 0;
    Model_state.rowfoundry->Postpone(headerrow->GetRecno());
  }
  QVariant value = headerrow->GetItem(section).GetData(role);
  // Word wrap is OR'd into the alignment only when the header row supplies one.
  if (wrapcolumnlabels && role == Qt::TextAlignmentRole && value.isValid())
    return QVariant(value.toInt() | Qt::TextWordWrap);
  return value;
}

Qt::ItemFlags Model::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractItemModel::flags(index);
  if (parentview.CanToggleColumn(index.column())) flags |= Qt::ItemIsUserCheckable;
  if (parentview.CanEditColumn(index.column())) flags |= Qt::ItemIsEditable;
  if (parentview.CheckDragEnabledFlag()) {
    Model_RowInstance* row = Model_RowOf(*this, index);
    if (row && row->Draggable()) flags |= Qt::ItemIsDragEnabled;
  }
  if (parentview.CheckDropEnabledFlag()) {
    if (!index.isValid()) {
      // The invalid index stands for the control's top level, which can take drops.
      if (parentview.CanDropSelectionBefore(CONTROLPROBE, PROBEDELTA)) flags |= Qt::ItemIsDropEnabled;
    } else {
      Model_RowInstance* row = Model_RowOf(*this, index);
      if (row && row->CanDropSelectionBefore(ROWPROBE, PROBEDELTA)) flags |= Qt::ItemIsDropEnabled;
    }
  }
  return flags;
}

Qt::DropActions Model::supportedDropActions() const { return Qt::MoveAction; }

QStringList Model::mimeTypes() const { return {QString::fromLatin1(MIMETYPE)}; }

QMimeData* Model::mimeData(const QModelIndexList& indexes) const {
  // An empty index list yields no mime data, so no drag starts.
  if (indexes.isEmpty()) return nullptr;
  QMimeData* data = new QMimeData();
  data->setData(QString::fromLatin1(MIMETYPE), QByteArray());
  return data;
}

bool Model::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) {
  if (!data || action != Qt::MoveAction || !data->hasFormat(QString::fromLatin1(MIMETYPE))) return false;
  // A row of -1, meaning a drop onto an item rather than between items, becomes ATEND.
  if (row == -1) row = ATEND;
  if (parent.isValid()) {
    if (Model_RowInstance* target = Model_RowOf(*this, parent))
      target->Send(Key(Key::MOUSEDEPRESS, row, column, false, false, false, 1));
  } else {
    parentview.DropSelectionBefore(row, column);
  }
  return true;
}

// ---------------------------------------------------------------- the control's side

void Model::UpdateContent(Natural cc, Natural o, Natural fullcc) {
  // Column counts change only between the matching begin and end calls, so views stay consistent.
  if (columncount < cc) {
    beginInsertColumns(QModelIndex(), int(columncount), int(cc) - 1);
    columncount = cc;
    endInsertColumns();
  } else if (columncount > cc) {
    beginRemoveColumns(QModelIndex(), int(cc), int(columncount) - 1);
    columncount = cc;
    endRemoveColumns();
    // After a removal, body rows are trimmed to fullcc, while the header and empty rows are
    // trimmed to cc.
    TrimRows(int(fullcc), false, false);
    for (Model_RowInstance* row : {headerrow, emptyrow})
      if (row) row->TrimColumns(int(cc), false, false);
  }
  if (offset != o) {
    offset = o;
    TrimRows(int(columncount), true, false);
    for (Model_RowInstance* row : {headerrow, emptyrow})
      if (row) row->TrimColumns(int(columncount), true, false);
  }
  if (fullcolumncount != fullcc) {
    fullcolumncount = fullcc;
    TrimRows(int(fullcc), false, true);
    for (Model_RowInstance* row : {headerrow, emptyrow})
      if (row) row->TrimColumns(int(fullcc), false, true);
  }
  parentview.UpdateHiddenColumns(columncount);
  // Rows are reconciled only after the column window is settled.
  UpdateRows();
  firstupdate = false;
}

QModelIndexList Model::LayoutToChange(const QModelIndex& parent) {
  // Every call has to be followed by LayoutChanged. The list returned is what the caller remaps.
  emit layoutAboutToBeChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
  return persistentIndexList();
}

void Model::LayoutChanged(const QModelIndex& parent, const QModelIndexList& from, const QModelIndexList& to) {
  changePersistentIndexList(from, to);
  emit layoutChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
  parentview.UpdateHiddenColumns(columncount);
}

void Model::EmitCellChanged(QRect area, const QModelIndex& parent) {
  int left = area.left(), right = area.right(), top = area.top(), bottom = area.bottom();
  // The change is clipped to the visible columns, and left is kept no further right than right.
  if (right >= int(columncount)) {
    right = int(columncount) - 1;
    left = std::min(left, right);
  }
  // Rows may have left within the burst: only rows that are there.
  Model_Node* node = NodeFromIndex(parent);
  // Bottom is cut to the node's current last row, and to -1 when the node is gone.
  bottom = std::min(bottom, node ? int(node->RowCount()) - 1 : -1);
  // Row -2 is the empty row's position, and that row is drawn by the whole view.
  if (top == -2) {
    QAbstractItemView* view = parentview.ToAbstractItemView();
    view->viewport()->update();
    view->update();
  }
  // A negative top means the header row, and a negative left means the vertical header. For
  // example, top -1 with left 2 and right 4 announces horizontal sections 2 to 4, then rows 0 to
  // bottom if any rows remain.
  if (top < 0) {
    if (left < 0) {
      if (right >= 0) emit headerDataChanged(Qt::Horizontal, 0, right);
      if (bottom >= 0) emit headerDataChanged(Qt::Vertical, 0, bottom);
      left = 0;
    } else {
      if (left <= right) emit headerDataChanged(Qt::Horizontal, left, right);
      if (bottom < 0) return;
    }
    top = 0;
  } else if (left < 0) {
    if (top <= bottom) emit headerDataChanged(Qt::Vertical, top, bottom);
    left = 0;
  }
  // A row from RowAt at position 3 gives left 0, right 999 and top 3. With five columns, this
  // becomes cells (3,0) to (3,4).
  if (right >= 0 && bottom >= 0 && top <= bottom && left <= right)
    emit dataChanged(index(top, left, parent), index(bottom, right, parent), {});
}

Model_Panes Model::CustomPaint(const QModelIndex& index, int height, int cellw, int visiblew, int fullw) {
  Model_RowInstance* row = Model_RowOf(*this, index);
  // Without a row instance there is nothing to paint.
  if (!row) return {nullptr, {nullptr, nullptr}};
  return row->CustomPaint(index.column(), height, cellw, visiblew, fullw);
}

Model_Panes Model::CustomHeaderPaint(bool vertical, int row, int h, int cellw, int visiblew, int fullw) {
  if (vertical) {
    Model_RowInstance* shown = RowAt(row);
    if (!shown) return {nullptr, {nullptr, nullptr}};
    return {shown->GetHeader().CustomPaint(QSize(cellw, h)), {nullptr, nullptr}};
  }
  if (!headerrow) return {nullptr, {nullptr, nullptr}};
  return headerrow->CustomPaint(row, h, cellw, visiblew, fullw);
}

Model_Panes Model::CustomEmptyPaint(int column, int h, int cellw, int visiblew, int fullw) {
  if (!emptyrow) return {nullptr, {nullptr, nullptr}};
  return emptyrow->CustomPaint(column, h, cellw, visiblew, fullw);
}

void Model::Painted(const QModelIndex& index) {
  Model_RowInstance* row = Model_RowOf(*this, index);
  // Painted is set only once per row, so the record is postponed only once.
  if (!row || row->painted) return;
  row->painted = true;
  Model_state.rowfoundry->Postpone(row->GetRecno());
}

void Model::SetCurrentIndex(const QModelIndex& index, bool dontscroll) {
  // The flag is saved and restored, so the current-changed signals raised here are ignored by the
  // MakeCurrent senders, even in nested calls.
  const bool before = Model_ignorecurrentchanged;
  Model_ignorecurrentchanged = true;
  parentview.SetCurrentIndex(index, dontscroll);
  Model_ignorecurrentchanged = before;
}

void Model::CurrentChanged(const QModelIndex&, const QModelIndex& old) {
  // Only the node that held the old current index is told.
  if (Model_Node* node = ParentFromIndex(old)) node->CurrentChanged();
}
