// A list control over vectors of row numbers, with a plain view.
#include "support/fakelist.h"

#include <QItemSelectionModel>

#include "render/model.h"
#include "render/model_state.h"

namespace {

// Every FakeList between its constructor and destructor; FakeList_FlushAll walks this set, so the
// insert and erase in those two must stay paired.
std::set<FakeList*> live;

Recno_Ref RowRecord(Natural n) { return Model_state.row->CreateNatural(n); }

// Formats an index as "row column", e.g. row 2 column 1 gives "2 1"; an invalid index gives "-1
// -1".
std::string Where(const QModelIndex& index) {
  return std::to_string(index.row()) + " " + std::to_string(index.column());
}

// A tree view that tells the model of every row it draws, as the tree
// control does.
class PaintingTree : public QTreeView {
 public:
  Model* model = nullptr;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
    // The model hears of each row before Qt paints it.
    if (model) model->Painted(index);
    QTreeView::drawRow(painter, option, index);
  }
};

}  // namespace

// The inverse of RowRecord; a null record reads as 0.
Natural FakeList_Number(const Recno_Ref& record) { return record ? record->GetNatural() : 0; }

void FakeList_FlushAll() {
  for (FakeList* list : live) list->M().FlushRecnos();
}

FakeList::FakeList(bool tree, Natural header, Natural empty, bool wrap, int w, int h) {
  live.insert(this);
  PaintingTree* painting = nullptr;
  if (tree)
    view.reset(painting = new PaintingTree());
  else
    view.reset(new QTableView());
  // Header and empty rows of number 0 pass a null record, so the model gets none.
  model = new Model(*this, header ? RowRecord(header) : Recno_Ref(), empty ? RowRecord(empty) : Recno_Ref(),
                    wrap);
  // The tree must know the model before it paints its first row.
  if (painting) painting->model = model;
  view->setModel(model);
  view->resize(w, h);
  if (QTreeView* t = qobject_cast<QTreeView*>(view.get())) {
    QObject::connect(t, &QTreeView::expanded, [this](const QModelIndex& index) {
      // Expansion that SetExpanded itself causes is not echoed back to the model.
      if (!settingexpansion) model->ExpansionModified(index, true);
    });
    QObject::connect(t, &QTreeView::collapsed, [this](const QModelIndex& index) {
      if (!settingexpansion) model->ExpansionModified(index, false);
    });
  }
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged,
                   [this](const QModelIndex& current, const QModelIndex& previous) {
                     // The model always hears the change first; then, unless
                     // Model_ignorecurrentchanged is set, a child index goes to MakeCurrent by
                     // parent, column and row, a valid top-level one to MakeCurrent1 when
                     // supported, and anything else is only logged, e.g. "current 3 0".
                     model->CurrentChanged(current, previous);
                     if (Model_ignorecurrentchanged) return;
                     if (current.parent().isValid())
                       model->MakeCurrent(current.parent(), current.column(), current.row());
                     else if (Model::SupportsMakeCurrent1() && current.isValid())
                       model->MakeCurrent1(current);
                     else
                       log.push_back("current " + Where(current));
                   });
}

FakeList::~FakeList() {
  live.erase(this);
  // The model is the view's child and goes with it.
  view.reset();
}

Recno_Ref FakeList::GetRow(Natural n) {
  // Row numbers are 1-based: with rows {5, 0}, GetRow(1) is record 5, while GetRow(2) (a zero
  // entry) and GetRow(3) (past the end) are null.
  if (n == 0 || n > rows.size()) return Recno_Ref();
  return rows[n - 1] ? RowRecord(rows[n - 1]) : Recno_Ref();
}

std::vector<Recno_Ref> FakeList::GetRows() {
  std::vector<Recno_Ref> records;
  // Unlike GetRow, every entry becomes a record, zeros included.
  for (Natural n : rows) records.push_back(RowRecord(n));
  return records;
}

Control_List::RowSet FakeList::GetExpandedRows() {
  RowSet set;
  // Unset gives an empty set; CanUseExpandedRows tells that apart from an empty list.
  if (expandedrows)
    for (Natural n : *expandedrows) set.insert(RowRecord(n));
  return set;
}

Recno_Ref FakeList::GetCurrentRow(bool firstupdate) {
  // After the first update, a valid current index means the view already holds the current row, so
  // none is offered.
  if (!firstupdate && view->currentIndex().isValid()) return Recno_Ref();
  return currentrow ? RowRecord(currentrow) : Recno_Ref();
}

QModelIndex FakeList::GetCurrentIndex() { return view->currentIndex(); }

void FakeList::SetCurrentIndex(const QModelIndex& index, bool dontscroll) {
  log.push_back("setcurrent " + Where(index) + (dontscroll ? " still" : ""));
  // NoUpdate moves the current index without touching the selection; the currentChanged handler
  // above still runs.
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void FakeList::SelectionChanged(const QModelIndex& index, bool selected) {
  log.push_back("selected " + Where(index) + (selected ? " 1" : " 0"));
}

void FakeList::SetExpanded(const QModelIndex& index, bool expanded) {
  log.push_back("expanded " + Where(index) + (expanded ? " 1" : " 0"));
  if (QTreeView* t = qobject_cast<QTreeView*>(view.get())) {
    // Keeps the view's expanded and collapsed signals from reporting this change back to the
    // model; a table view only logs it.
    settingexpansion = true;
    t->setExpanded(index, expanded);
    settingexpansion = false;
  }
}

void FakeList::UpdateHiddenColumns(Natural columncount) {
  log.push_back("hidden " + std::to_string(columncount));
}

void FakeList::ToggleColumn(int column) { log.push_back("toggle " + std::to_string(column)); }

bool FakeList::CanDropSelectionBefore(int row, int xdelta) {
  log.push_back("candrop " + std::to_string(row) + " " + std::to_string(xdelta));
  // Logged before answering, so the log shows each query even when candrop is false.
  return candrop;
}

void FakeList::DropSelectionBefore(int row, int xdelta) {
  log.push_back("drop " + std::to_string(row) + " " + std::to_string(xdelta));
}

void FakeList::DragMoveBefore(int row, int xdelta) {
  log.push_back("dragmove " + std::to_string(row) + " " + std::to_string(xdelta));
}
