// The table widget: the grid's cells, gaps and crossings drawn row by row
// and cut at the frame's edge, and the cell under a point.
#include "render/tablewi.h"

#include <algorithm>

#include "render/pane.h"

TableWidget::~TableWidget() {
  for (auto& [cell, pane] : cells) delete pane;
}

void TableWidget::Resize(uint32_t n, bool columns) {
  uint32_t& count = columns ? columncount : rowcount;
  uint32_t others = columns ? rowcount : columncount;
  Frame_Vector<uint32_t>& sizes = columns ? widths : heights;
  // The cell at index i of the line being added or removed.
  auto cell = [&](uint32_t i) { return columns ? Cell(count, i) : Cell(i, count); };
  while (n < count) {
    sizes.pop_back();
    --count;
    for (uint32_t i = 0; i < others; ++i) {
      auto it = cells.find(cell(i));
      delete it->second;
      cells.erase(it);
    }
  }
  while (n > count) {
    sizes.push_back(0);
    for (uint32_t i = 0; i < others; ++i) cells.emplace(cell(i), nullptr);
    ++count;
  }
}

void TableWidget::SetCell(uint32_t column, uint32_t row, Pane* pane) {
  Widget_Replace(cells.at(Cell(column, row)), pane);
}

namespace {

// Walks sizes separated by gaps: the index whose span holds p, with p made
// relative to it; -1 in a gap or past the last.
int64_t Locate(const Frame_Vector<uint32_t>& sizes, uint32_t space, int32_t& p) {
  int64_t at = p;
  size_t i = 0;
  while (at >= int64_t(sizes[i])) {
    if (at - int64_t(sizes[i]) < int64_t(space)) return -1;
    at -= int64_t(sizes[i]) + space;
    if (++i == sizes.size()) return -1;
  }
  p = int32_t(at);
  return int64_t(i);
}

}  // namespace

Pane* TableWidget::Find(int32_t& x, int32_t& y) {
  if (x < 0 || y < 0 || columncount == 0 || rowcount == 0) return nullptr;
  int64_t c = Locate(widths, columnspace, x);
  if (c < 0) return nullptr;
  int64_t r = Locate(heights, rowspace, y);
  if (r < 0) return nullptr;
  return cells.at(Cell(uint32_t(c), uint32_t(r)));
}

int32_t TableWidget::ProcessMouse(const String& key, int32_t x, int32_t y) {
  Pane* pane = Find(x, y);
  return pane ? pane->ProcessMouse(key, x, y) : PANE_NOTTAKEN;
}

int32_t TableWidget::ProcessMouse2(const String& key, int32_t x, int32_t y) {
  Pane* pane = Find(x, y);
  return pane ? pane->ProcessMouse2(key, x, y) : PANE_NOTTAKEN;
}

uint32_t TableWidget::PageCount() {
  uint32_t pages = 1;
  for (auto& [cell, pane] : cells)
    if (pane) pages = std::max(pages, pane->PageCount());
  return pages;
}

namespace {

// A gap's line, clipped to the part shown when it is cut; a transparent
// frame without a line style leaves the gap alone.
void Gap(Frame& frame, bool cut, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t fullw,
         uint32_t fullh, LineType line, Frame::LineSection section) {
  if (cut) {
    frame.SaveState();
    frame.ClipToRectangle(x, y, w, h);
  }
  if (line != LINETYPE_NONE || !frame.Transparent()) frame.Line(x, y, fullw, fullh, line, section);
  if (cut) frame.RestoreState();
}

}  // namespace

void TableWidget::Redraw(Frame& frame) {
  uint32_t W = frame.Width(), H = frame.Height();
  if (W == 0 || H == 0) return;
  if (rowcount == 0) {
    if (!frame.Transparent()) frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
    return;
  }
  uint32_t y = 0, hr = H, x = 0, wr = W;
  for (uint32_t r = 0; r < rowcount && hr > 0; ++r) {
    uint32_t rh = heights[r];
    uint32_t h = std::min(hr, rh);
    bool rowcut = hr < rh;
    hr -= h;
    bool gapcut = hr < rowspace;
    uint32_t g = r + 1 == rowcount ? 0 : std::min(hr, rowspace);
    hr -= g;
    x = 0;
    wr = W;
    for (uint32_t c = 0; c < columncount && wr > 0; ++c) {
      uint32_t cw = widths[c];
      uint32_t w = std::min(wr, cw);
      bool columncut = wr < cw;
      wr -= w;
      bool cgapcut = wr < columnspace;
      uint32_t cg = c + 1 == columncount ? 0 : std::min(wr, columnspace);
      wr -= cg;
      if (h > 0 && w > 0) {
        if (Pane* pane = cells.at(Cell(c, r))) {
          frame.SaveState();
          frame.Reposition(int32_t(x), int32_t(y), cw, rh);
          if (rowcut || columncut) frame.ClipToRectangle(0, 0, w, h);
          pane->Redraw(frame);
          frame.RestoreState();
        } else if (!frame.Transparent()) {
          frame.Rectangle(x, y, w, h, 0, LINETYPE_NONE);
        }
      }
      if (cg > 0 && h > 0)
        Gap(frame, rowcut || cgapcut, x + w, y, cg, h, columnspace, rh, line, Frame::VERTICAL);
      if (g > 0 && w > 0)
        Gap(frame, columncut || gapcut, x, y + h, w, g, cw, rowspace, line, Frame::HORIZONTAL);
      if (cg > 0 && g > 0)
        Gap(frame, cgapcut || gapcut, x + w, y + h, cg, g, columnspace, rowspace, line, Frame::CROSSING);
      x += w + cg;
    }
    y += h + g;
  }
  if (frame.Transparent()) return;
  if (wr > 0) frame.Rectangle(x, 0, wr, H, 0, LINETYPE_NONE);
  if (x > 0 && hr > 0) frame.Rectangle(0, y, x, hr, 0, LINETYPE_NONE);
}
