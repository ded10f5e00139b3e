// PageWidget: a stack of page slots, each a pane of one or more pages or an
// empty page; the frame's page number picks the slot drawn.
#pragma once

#include "render/frame.h"
#include "render/widget.h"

class PageWidget : public Widget {
 public:
  ~PageWidget() override;

  // Slots removed from the end delete their panes; new slots are empty.
  void SetPageCount(uint32_t n);
  // Deletes the slot's pane and keeps the new one.
  void SetPage(uint32_t index, Pane* pane);

  // Only the first slot's pane is asked (the page shown on screen).
  int32_t ProcessMouse(const String& key, int32_t x, int32_t y) override;
  int32_t ProcessMouse2(const String& key, int32_t x, int32_t y) override;
  void Redraw(Frame& frame) override;
  // The slots' pages, an empty slot one page; 1 without slots.
  uint32_t PageCount() override;

 private:
  Frame_Vector<Pane*> pages;
};
