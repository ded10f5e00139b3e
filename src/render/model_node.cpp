// The nodes of an item model: the rows a node holds, row instances made on
// demand, the changed cells gathered for 100 ms and announced at once, and
// what a node tells its control.
#include <QTimer>

#include "render/model.h"
#include "render/model_state.h"

Model_Node::Model_Node(Model& model, bool painted, uint32_t level)
    : model(model), level(level), painted(painted) {}

Model_Node::~Model_Node() { DeleteRows(); }

void Model_Node::DeleteRows() {
  Rows gone;
  gone.swap(rows);
  for (Row& row : gone) delete row.instance;
}

Model_RowInstance* Model_Node::RowAt(int position) {
  if (position < 0 || size_t(position) >= rows.size()) return nullptr;
  Row& row = rows[size_t(position)];
  row.requested = true;
  if (row.instance) return row.instance;
  if (!row.recno) return nullptr;
  // The same record twice among the children: only one gets an instance.
  if (Model_state.rowfoundry->Get(row.recno))
    for (const Row& other : rows)
      if (other.instance && Visual_RecnoEqual(other.instance->GetRecno(), row.recno)) return nullptr;
  row.instance = new Model_RowInstance(*this, position, row.recno, level + 1);
  Model_state.rowfoundry->Postpone(row.recno);
  CellChanged(position, 0, 1000);
  return row.instance;
}

QModelIndex Model_Node::ChildIndex(int row, int column) { return model.CreateIndex(row, column, this); }

Model_Node* Model_Node::ParentFromIndex(const QModelIndex& index) {
  if (index.row() < 0 || index.column() < 0 || !index.model()) return nullptr;
  return static_cast<Model_Node*>(index.internalPointer());
}

bool Model_Node::HasChildrenAt(int position) const {
  if (position < 0 || size_t(position) >= rows.size()) return false;
  const Model_RowInstance* instance = rows[size_t(position)].instance;
  return instance && instance->RowCount() > 0;
}

void Model_Node::CellChanged(int row, int column, int width) {
  QRect area(column, row, width, 1);
  if (!changed.isNull()) {
    changed = changed.united(area);
    return;
  }
  changed = area;
  // The node owns its shot: a node deleted before it fires announces nothing.
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(100);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { DelayedCellChange(); });
  }
  timer->start();
}

void Model_Node::DelayedCellChange() {
  if (changed.isNull()) return;
  QRect area = changed;
  changed = QRect();
  model.EmitCellChanged(area, NodeIndex(0));
}

void Model_Node::SelectionChanged(const QModelIndex& index, bool selected) {
  model.EmitSelectionChanged(index, selected);
}

void Model_Node::ExpansionChanged(const QModelIndex& index, bool expanded) {
  model.SetExpanded(index, expanded);
}

void Model_Node::TrimRows(int columns, bool offsetchanged, bool fullcountchanged) {
  for (Row& row : rows)
    if (row.instance) row.instance->TrimColumns(columns, offsetchanged, fullcountchanged);
}

void Model_Node::FlushRecnos() {
  for (Row& row : rows) row.recno.Clear();
}
