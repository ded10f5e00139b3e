// The list control interface, what an item model asks of the list control that
// owns it: its top-level rows, its current row and cell, its view, and where
// the model hands on what concerns the control rather than a row. The list
// controls implement it; the item model knows its control only through it.
#pragma once

#include <QModelIndex>
#include <set>
#include <vector>

#include "render/visual.h"
#include "type/natural.h"
#include "type/recno.h"

class QAbstractItemView;

class Control_List {
 public:
  using RowSet = std::set<Recno_Ref, Visual_RecnoOrder>;

  virtual ~Control_List() = default;

  // The view the model is installed on (the model's Qt parent).
  virtual QAbstractItemView* ToAbstractItemView() = 0;

  // Top-level rows: "Control_Count" (0 without value), "Control_RowAt" at
  // n (one-based), and when bound "Control_Rows" in bag order,
  // "Control_ExpandedRows", "Control_SortKeyFor" and
  // "Control_IsSortKeyDescending".
  virtual Natural GetRowCount() = 0;
  virtual Recno_Ref GetRow(Natural n) = 0;
  virtual bool CanUseRows() = 0;
  virtual std::vector<Recno_Ref> GetRows() = 0;
  virtual bool CanUseExpandedRows() = 0;
  virtual RowSet GetExpandedRows() = 0;
  virtual Recno_Ref GetSortKeyFor(const Recno_Ref& element) = 0;
  virtual bool IsSortKeyDescending() = 0;

  // The current row and cell: "Control_CurrentRow" (null while firstupdate
  // is false and the view has a current index), "Control_CurrentColumn"
  // less the model's offset and one, the view's current index (through the
  // control's sorting proxy when it has one), and making an index current
  // with the control's own current-change handling suppressed.
  virtual Recno_Ref GetCurrentRow(bool firstupdate) = 0;
  virtual int GetCurrentColumn() = 0;
  virtual QModelIndex GetCurrentIndex() = 0;
  virtual void SetCurrentIndex(const QModelIndex& index, bool dontscroll) = 0;

  // The model's notices: a row's selection or expansion changed in the
  // program, the column count the view shows, and the counter of
  // selections in progress.
  virtual void SelectionChanged(const QModelIndex& index, bool selected) = 0;
  virtual void SetExpanded(const QModelIndex& index, bool expanded) = 0;
  virtual void UpdateHiddenColumns(Natural columncount) = 0;
  virtual void SelectInitiated() = 0;
  virtual void SelectProcessed() = 0;

  // Item flags: checkable and editable view columns, and whether the
  // control wants drag and drop flags.
  virtual bool CanToggleColumn(int column) = 0;
  virtual bool CanEditColumn(int column) = 0;
  virtual void ToggleColumn(int column) = 0;
  virtual bool CheckDragEnabledFlag() = 0;
  virtual bool CheckDropEnabledFlag() = 0;

  // Drag and drop at the top level (row 999999: at the end).
  virtual bool CanDropSelectionBefore(int row, int xdelta) = 0;
  virtual void DropSelectionBefore(int row, int xdelta) = 0;
  virtual void DragMoveBefore(int row, int xdelta) = 0;
};
