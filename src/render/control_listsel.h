// The list views' selection model: a user's selection is reported
// to the program with its code and shown at once; what the program selects
// is shown without a report; a slave list follows its master.
#pragma once

#include <QItemSelectionModel>

class Control_ListInstance;

// The code reported with a selection command (1 replace, 2 add, 3 remove,
// 4 toggle, 5 to 7 the same while moving the current row); empty is set
// when the command reports an empty selection.
int Control_SelectionCode(QItemSelectionModel::SelectionFlags command, bool& empty);

class Control_Selection : public QItemSelectionModel {
 public:
  // Over the view's model, the owner's widget its Qt parent.
  Control_Selection(QAbstractItemModel* model, Control_ListInstance& owner);

  using QItemSelectionModel::select;
  // The user's selection: reported (unless it replaces a single range by
  // the same rows), then applied.
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
  // An empty selection with Clear; no current index.
  void clear() override;
  // Applies a selection without a report, by whole rows; the sibling
  // follows.
  void DoSelect(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);

  Control_ListInstance& owner;
};
