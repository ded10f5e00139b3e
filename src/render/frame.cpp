// The frame defaults: no page is hidden, and frames come from the general
// pool.
#include "render/frame.h"

#include <QPainterPath>
#include <QRectF>

const Frame_Points& Frame_NoPoints() {
  // A function-local static, built on first use and shared by every default point-list argument.
  static const Frame_Points none;
  return none;
}

bool Frame::PageHidden() { return false; }

// Frames come from the general pool and are counted under the frame slot; delete passes the same
// size and slot back.
void* Frame::operator new(size_t size) { return FastMemory<0>::Allocate(size, FRAME_FRAMESLOT); }

void Frame::operator delete(void* frame, size_t size) {
  FastMemory<0>::Deallocate(frame, size, FRAME_FRAMESLOT);
}

QPainterPath Frame_RingSegment(const QRectF& outer, int32_t start, int32_t span, double innerwidth,
                               double innerheight) {
  double from = start * FRAME_DEGREES, sweep = span * FRAME_DEGREES;
  // Whole pixels, as the box sizes are.
  double dx = double((int64_t(outer.width()) - int64_t(innerwidth)) / 2);
  double dy = double((int64_t(outer.height()) - int64_t(innerheight)) / 2);
  QRectF inner(outer.left() + dx, outer.top() + dy, innerwidth, innerheight);
  double back = from + sweep;
  // Start 4800 (300 degrees) with span 1600 (100 degrees) gives back 400, wrapped to 40.
  if (back >= 360) back -= 360;
  QPainterPath path;
  path.arcMoveTo(outer, from);
  path.arcTo(outer, from, sweep);
  // The inner arc runs backwards from the outer arc's end, so closing the subpath joins both ends
  // into one ring segment.
  path.arcTo(inner, back, -sweep);
  path.closeSubpath();
  return path;
}
