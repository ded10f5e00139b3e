// TableWidget: a grid of sub-panes with column widths, row heights and
// gaps drawn as grid lines; the grid is cut at the frame's edge.
#pragma once

#include <map>
#include <utility>

#include "render/frame.h"
#include "render/linetype.h"
#include "render/widget.h"

class TableWidget : public Widget {
 public:
  ~TableWidget() override;

  // Columns and rows removed from the end delete their cells' panes; new
  // ones have size 0 and empty cells.
  void SetColumnCount(uint32_t n) { Resize(n, true); }
  void SetRowCount(uint32_t n) { Resize(n, false); }
  // The index must be below the count.
  void SetWidth(uint32_t column, uint32_t pixels) { widths[column] = pixels; }
  void SetHeight(uint32_t row, uint32_t pixels) { heights[row] = pixels; }
  void SetColumnSpace(uint32_t pixels) { columnspace = pixels; }
  void SetRowSpace(uint32_t pixels) { rowspace = pixels; }
  void SetLine(LineType type) { line = type; }
  // Deletes the cell's pane and keeps the new one; the cell must exist.
  void SetCell(uint32_t column, uint32_t row, Pane* pane);
  // There are gaps: the line style matters.
  bool NeedsLine() const { return columnspace != 0 || rowspace != 0; }

  uint32_t ColumnCount() const { return columncount; }
  uint32_t RowCount() const { return rowcount; }
  uint32_t ColumnSpace() const { return columnspace; }
  uint32_t RowSpace() const { return rowspace; }
  LineType Line() const { return line; }

  int32_t ProcessMouse(const String& key, int32_t x, int32_t y) override;
  int32_t ProcessMouse2(const String& key, int32_t x, int32_t y) override;
  void Redraw(Frame& frame) override;
  // The most pages of a cell, at least 1.
  uint32_t PageCount() override;

 private:
  using Cell = std::pair<uint32_t, uint32_t>;  // (column, row)
  using Cells = std::map<Cell, Pane*, std::less<Cell>,
                         MakeAllocator<std::pair<const Cell, Pane*>, FastMemory<0>::Check<FRAME_VECTORSLOT>>>;

  // Adds or removes whole columns (or rows) at the end.
  void Resize(uint32_t n, bool columns);
  // The cell's pane under the point, with the point made relative to it;
  // null when the point is in a gap or outside the grid.
  Pane* Find(int32_t& x, int32_t& y);

  uint32_t columncount = 0, rowcount = 0;
  Frame_Vector<uint32_t> widths, heights;
  uint32_t columnspace = 0, rowspace = 0;
  LineType line = LINETYPE_NONE;
  Cells cells;
};
