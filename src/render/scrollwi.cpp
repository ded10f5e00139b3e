// The scroll widget: its content drawn moved by the offsets and clipped to
// the widget's area.
#include "render/scrollwi.h"

#include <limits>

#include "render/frame.h"
#include "render/pane.h"

namespace {

// A coordinate moved by an offset, kept within the signed range.
int32_t Moved(int32_t p, uint32_t offset) {
  int64_t moved = int64_t(p) + offset;
  return moved > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(moved);
}

}  // namespace

ScrollWidget::~ScrollWidget() { delete content; }

void ScrollWidget::SetContent(Pane* pane) { Widget_Replace(content, pane); }

int32_t ScrollWidget::ProcessMouse(const String& key, int32_t x, int32_t y) {
  return content ? content->ProcessMouse(key, Moved(x, xoffset), Moved(y, yoffset)) : PANE_NOTTAKEN;
}

int32_t ScrollWidget::ProcessMouse2(const String& key, int32_t x, int32_t y) {
  return content ? content->ProcessMouse2(key, Moved(x, xoffset), Moved(y, yoffset)) : PANE_NOTTAKEN;
}

uint32_t ScrollWidget::PageCount() { return content ? content->PageCount() : 1; }

void ScrollWidget::Redraw(Frame& frame) {
  uint32_t W = frame.Width(), H = frame.Height();
  if (!content) {
    if (W != 0 && H != 0 && !frame.Transparent()) frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
    return;
  }
  if (xoffset == 0 && yoffset == 0) {
    content->Redraw(frame);
    return;
  }
  frame.SaveState();
  frame.ClipToRectangle(0, 0, W, H);
  frame.Reposition(-int32_t(xoffset), -int32_t(yoffset), W + xoffset, H + yoffset);
  content->Redraw(frame);
  frame.RestoreState();
}
