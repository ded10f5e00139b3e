// Test support: a list control as the item model sees it, over plain
// vectors of row numbers (records of the program's "Row" holder), with a
// plain QTreeView or QTableView showing the model. It wires what a plain
// view reports (expansion, the current index) to the model as the list
// controls do, and records what the model tells it.
#pragma once

#include <QTableView>
#include <QTreeView>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "render/control_list.h"

class Model;

class FakeList : public Control_List {
 public:
  // A tree view (tree) or a table view; header and empty rows by number
  // (0: none); the model is made, installed and shown in a view of w x h.
  FakeList(bool tree, Natural header = 0, Natural empty = 0, bool wrap = false, int w = 400, int h = 300);
  ~FakeList() override;

  Model& M() { return *model; }
  QAbstractItemView& View() { return *view; }

  // The control's rows ("Control_Count" and "Control_RowAt", or with
  // userows "Control_Rows" and "Control_SortKeyFor" as the identity).
  std::vector<Natural> rows;
  bool userows = false;
  std::optional<std::set<Natural>> expandedrows;  // "Control_ExpandedRows" when set
  bool descending = false;
  Natural currentrow = 0;  // "Control_CurrentRow" (0: none)
  int currentcolumn = 0;   // "Control_CurrentColumn" less offset and one

  std::set<int> checkable, editable;
  bool dragflags = false, dropflags = false;
  bool candrop = false;

  // What the model told the control, in order.
  std::vector<std::string> log;
  int selections = 0;  // in progress

  QAbstractItemView* ToAbstractItemView() override { return view.get(); }
  Natural GetRowCount() override { return Natural(rows.size()); }
  Recno_Ref GetRow(Natural n) override;
  bool CanUseRows() override { return userows; }
  std::vector<Recno_Ref> GetRows() override;
  bool CanUseExpandedRows() override { return expandedrows.has_value(); }
  RowSet GetExpandedRows() override;
  Recno_Ref GetSortKeyFor(const Recno_Ref& element) override { return element; }
  bool IsSortKeyDescending() override { return descending; }
  Recno_Ref GetCurrentRow(bool firstupdate) override;
  int GetCurrentColumn() override { return currentcolumn; }
  QModelIndex GetCurrentIndex() override;
  void SetCurrentIndex(const QModelIndex& index, bool dontscroll) override;
  void SelectionChanged(const QModelIndex& index, bool selected) override;
  void SetExpanded(const QModelIndex& index, bool expanded) override;
  void UpdateHiddenColumns(Natural columncount) override;
  void SelectInitiated() override { selections++; }
  void SelectProcessed() override { selections--; }
  bool CanToggleColumn(int column) override { return checkable.count(column) > 0; }
  bool CanEditColumn(int column) override { return editable.count(column) > 0; }
  void ToggleColumn(int column) override;
  bool CheckDragEnabledFlag() override { return dragflags; }
  bool CheckDropEnabledFlag() override { return dropflags; }
  bool CanDropSelectionBefore(int row, int xdelta) override;
  void DropSelectionBefore(int row, int xdelta) override;
  void DragMoveBefore(int row, int xdelta) override;

 private:
  std::unique_ptr<QAbstractItemView> view;
  Model* model = nullptr;  // the view's child
  bool settingexpansion = false;
};

// Before a commit, as the list controls do: every live list's model drops
// its top-level records.
void FakeList_FlushAll();

// The row number of a record of "Row" (0 for none).
Natural FakeList_Number(const Recno_Ref& record);
