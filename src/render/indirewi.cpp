// The indirect widget: the margins split from the frame's area, the frame
// line (a rectangle along the margins' middle, a rounded rectangle, or line
// sections in each margin) and the sub-pane inside.
#include "render/indirewi.h"

#include <algorithm>

#include "render/frame.h"
#include "render/pane.h"

// The widget owns its sub-pane: it is deleted here, and SetContent passes the previous one to
// Widget_Replace.
IndirectWidget::~IndirectWidget() { delete content; }

void IndirectWidget::SetContent(Pane* pane) { Widget_Replace(content, pane); }

int32_t IndirectWidget::ProcessMouse(const String& key, int32_t x, int32_t y) {
  // Only negative points and the left and top margins are tested here; any other point goes to the
  // sub-pane in its own coordinates, e.g. with columnspace 4, x 10 becomes 6.
  if (!content || x < 0 || y < 0 || uint32_t(x) < columnspace || uint32_t(y) < rowspace) return PANE_NOTTAKEN;
  return content->ProcessMouse(key, x - int32_t(columnspace), y - int32_t(rowspace));
}

int32_t IndirectWidget::ProcessMouse2(const String& key, int32_t x, int32_t y) {
  if (!content || x < 0 || y < 0 || uint32_t(x) < columnspace || uint32_t(y) < rowspace) return PANE_NOTTAKEN;
  return content->ProcessMouse2(key, x - int32_t(columnspace), y - int32_t(rowspace));
}

// With no sub-pane the widget still counts as one page.
uint32_t IndirectWidget::PageCount() { return content ? content->PageCount() : 1; }

namespace {

// A side's two margins and the inner extent: both margins whole when they
// fit, else the side split in halves with nothing inside.
void Split(uint32_t size, uint32_t space, uint32_t& first, uint32_t& second, uint32_t& inner) {
  // The 64-bit product keeps 2 * space from overflowing when space is near 2^32. For example, size
  // 10 and space 3 give 3, 3 and 4 inside, while size 5 and space 3 give 2, 3 and 0 inside.
  if (uint64_t(size) >= 2 * uint64_t(space)) {
    first = second = space;
    inner = size - 2 * space;
  } else {
    first = size / 2;
    second = size - first;
    inner = 0;
  }
}

}  // namespace

void IndirectWidget::Redraw(Frame& frame) {
  uint32_t W = frame.Width(), H = frame.Height();
  if (W == 0 || H == 0) return;
  uint32_t left, right, w, top, bottom, h;
  Split(W, columnspace, left, right, w);
  Split(H, rowspace, top, bottom, h);
  if (line != LINETYPE_NONE) {
    // The rectangle styles need all four margins; if any is zero the style falls through to
    // per-region line sections below.
    bool margins = left != 0 && right != 0 && top != 0 && bottom != 0;
    if ((line == LINETYPE_SINGLE || line == LINETYPE_ROUNDED) && margins) {
      // An opaque frame is filled over its whole area first, so the rectangle is drawn on a
      // cleared background.
      if (!frame.Transparent()) frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
      // Rounded uses the full area with radius min(columnspace, rowspace); single runs through the
      // margins' middle, e.g. all margins 4 and inner 10 by 10 give origin (1, 1) and size 14 by
      // 14.
      if (line == LINETYPE_ROUNDED)
        frame.Rectangle(0, 0, W, H, std::min(columnspace, rowspace), line);
      else
        frame.Rectangle((left - 1) / 2, (top - 1) / 2, w + (right + left) / 2, h + (top + bottom) / 2, 0,
                        line);
    } else {
      struct Region {
        uint32_t x, y, w, h;
        Frame::LineSection section;
      };
      // Four corners and four sides around the inner area; regions of zero width or height are
      // skipped at the loop.
      const Region regions[] = {
          {0, 0, left, top, Frame::TOPLEFT},          {left, 0, w, top, Frame::TOP},
          {left + w, 0, right, top, Frame::TOPRIGHT}, {0, top, left, h, Frame::LEFT},
          {left + w, top, right, h, Frame::RIGHT},    {0, top + h, left, bottom, Frame::BOTTOMLEFT},
          {left, top + h, w, bottom, Frame::BOTTOM},  {left + w, top + h, right, bottom, Frame::BOTTOMRIGHT},
      };
      for (const Region& r : regions)
        if (r.w != 0 && r.h != 0) frame.Line(r.x, r.y, r.w, r.h, line, r.section);
    }
  }
  // With no inner area only the margins were drawn.
  if (w == 0 || h == 0) return;
  if (!content) {
    if (!frame.Transparent()) frame.Rectangle(left, top, w, h, 0, LINETYPE_NONE);
    return;
  }
  // Reaching here with both offsets zero means no margins were split off, so the inner area is the
  // whole frame and it can be handed on without repositioning.
  if (left == 0 && top == 0) {
    content->Redraw(frame);
    return;
  }
  // State is saved and restored around Reposition so the caller's frame keeps its own origin and
  // extent after the sub-pane draws.
  frame.SaveState();
  frame.Reposition(int32_t(left), int32_t(top), w, h);
  content->Redraw(frame);
  frame.RestoreState();
}
