// The page widget: the slot of the frame's page, drawn with its own page
// numbers counted from 0.
#include "render/pagewi.h"

#include "render/pane.h"

PageWidget::~PageWidget() {
  for (Pane* pane : pages) delete pane;
}

// Shrinking deletes the dropped slots' panes first, so the resize only fills new slots with null.
void PageWidget::SetPageCount(uint32_t n) {
  while (pages.size() > n) {
    delete pages.back();
    pages.pop_back();
  }
  pages.resize(n, nullptr);
}

// at() throws std::out_of_range for an index past the slots.
void PageWidget::SetPage(uint32_t index, Pane* pane) { Widget_Replace(pages.at(index), pane); }

int32_t PageWidget::ProcessMouse(const String& key, int32_t x, int32_t y) {
  return !pages.empty() && pages[0] ? pages[0]->ProcessMouse(key, x, y) : PANE_NOTTAKEN;
}

int32_t PageWidget::ProcessMouse2(const String& key, int32_t x, int32_t y) {
  return !pages.empty() && pages[0] ? pages[0]->ProcessMouse2(key, x, y) : PANE_NOTTAKEN;
}

uint32_t PageWidget::PageCount() {
  if (pages.empty()) return 1;
  uint32_t count = 0;
  // Slots holding a 3-page pane, an empty slot and a 2-page pane give 6.
  for (Pane* pane : pages) count += pane ? pane->PageCount() : 1;
  return count;
}

// Takes each slot's page count away from p until p lands inside one. For page 4 with slots of 3,
// empty and 2, the third slot is chosen with before 4, and RenumberPage(-4) makes it draw its page
// 0. Landing on an empty slot, or past every slot, fills the background.
void PageWidget::Redraw(Frame& frame) {
  uint32_t p = frame.Page();
  uint32_t before = 0;  // pages of the slots before the one drawn
  Pane* chosen = nullptr;
  for (Pane* pane : pages) {
    if (pane) {
      uint32_t count = pane->PageCount();
      if (p < count) {
        chosen = pane;
        break;
      }
      p -= count;
      before += count;
    } else {
      if (p == 0) break;
      p -= 1;
      before += 1;
    }
  }
  if (chosen) {
    if (before == 0) {
      chosen->Redraw(frame);
      return;
    }
    frame.SaveState();
    frame.RenumberPage(-int32_t(before));
    chosen->Redraw(frame);
    frame.RestoreState();
    return;
  }
  uint32_t W = frame.Width(), H = frame.Height();
  if (W == 0 || H == 0 || frame.Transparent()) return;
  frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
}
