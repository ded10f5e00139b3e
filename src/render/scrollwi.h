// ScrollWidget: one sub-pane seen through the widget's area, moved by the
// scroll offsets.
#pragma once

#include "render/widget.h"

class ScrollWidget : public Widget {
 public:
  ~ScrollWidget() override;

  // Deletes the previous content.
  void SetContent(Pane* pane);
  void SetXOffset(uint32_t pixels) { xoffset = pixels; }
  void SetYOffset(uint32_t pixels) { yoffset = pixels; }

  // The point moved by the offsets goes to the content.
  int32_t ProcessMouse(const String& key, int32_t x, int32_t y) override;
  int32_t ProcessMouse2(const String& key, int32_t x, int32_t y) override;
  void Redraw(Frame& frame) override;
  uint32_t PageCount() override;

 private:
  Pane* content = nullptr;
  uint32_t xoffset = 0, yoffset = 0;
};
