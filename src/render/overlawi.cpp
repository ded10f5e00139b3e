// The overlay widget: the overlays' shapes for hit tests, and their drawing
// bottom to top over a filled background (painter order) or top to bottom,
// each cut out of the clip, with the background last (clip-out order).
#include "render/overlawi.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <algorithm>

#include "render/pane.h"

namespace {

// The overlay's points moved to widget coordinates.
void Moved(const OverlayWidget_Overlay& o, Frame_Points& xs, Frame_Points& ys) {
  // Clears first so that Redraw's loop can reuse the same vectors for each overlay.
  xs.clear();
  ys.clear();
  for (uint32_t x : o.xpos2) xs.push_back(o.xpos + x);
  for (uint32_t y : o.ypos2) ys.push_back(o.ypos + y);
}

// A subtraction that stops at 0, so an outline thicker than the overlay gives a zero size instead
// of wrapping.
uint32_t Less(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

}  // namespace

// Type 1 is a closed polygon through at most MAXPOINTS points. Type 3 is a pie: point 0 is the
// corner, point 1 the size, and point 2 the start and sweep angles scaled by FRAME_DEGREES. Type 4
// is an ellipse in the box of points 0 and 1, and type 6 a ring segment from four points.
QPainterPath OverlayWidget_Shape(const OverlayWidget_Overlay& o) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const Frame_Points &xs = o.xpos2, &ys = o.ypos2;
  size_t n = std::min(xs.size(), ys.size());
  double left = o.xpos, top = o.ypos;
  switch (o.type) {
    case 1: {
      QPolygonF polygon;
      for (size_t i = 0; i < std::min<size_t>(n, OverlayWidget::MAXPOINTS); ++i)
        polygon << QPointF(left + xs[i], top + ys[i]);
      path.addPolygon(polygon);
      path.closeSubpath();
      break;
    }
    case 3:
      if (n >= 3) {
        QRectF box(left + xs[0], top + ys[0], xs[1], ys[1]);
        // Starting at the box's centre makes closeSubpath draw the pie's two radii.
        path.moveTo(left + xs[0] + xs[1] / 2, top + ys[0] + ys[1] / 2);
        // The casts to int32_t let values at or above 2^31 act as negative angles.
        path.arcTo(box, int32_t(xs[2]) * FRAME_DEGREES, int32_t(ys[2]) * FRAME_DEGREES);
        path.closeSubpath();
      }
      break;
    case 4:
      if (n >= 2) path.addEllipse(QRectF(left + xs[0], top + ys[0], xs[1], ys[1]));
      break;
    case 6:
      if (n >= 4)
        path.addPath(Frame_RingSegment(QRectF(left + xs[0], top + ys[0], xs[1], ys[1]), int32_t(xs[2]),
                                       int32_t(ys[2]), xs[3], ys[3]));
      break;
    default:
      break;
  }
  return path;
}

OverlayWidget::~OverlayWidget() {
  for (OverlayWidget_Overlay& o : overlays) delete o.pane;
}

void OverlayWidget::SetOverlayCount(uint32_t n) {
  while (overlays.size() > n) {
    thickness -= overlays.back().thickness;
    delete overlays.back().pane;
    overlays.pop_back();
  }
  overlays.resize(n);
}

void OverlayWidget::SetThickness(uint32_t o, uint32_t t) {
  thickness += t - overlays[o].thickness;
  overlays[o].thickness = t;
  overlays[o].DropShape();
}

void OverlayWidget::SetOverlayType(uint32_t o, uint32_t t) {
  overlays[o].type = t;
  overlays[o].DropShape();
}

// The shape is dropped first; new points start at 0.
void OverlayWidget::SetPointCount(uint32_t o, uint32_t n) {
  overlays[o].DropShape();
  overlays[o].xpos2.resize(n, 0);
  overlays[o].ypos2.resize(n, 0);
}

void OverlayWidget::SetXPos2(uint32_t o, uint32_t p, uint32_t x) {
  overlays[o].xpos2[p] = x;
  overlays[o].DropShape();
}

void OverlayWidget::SetYPos2(uint32_t o, uint32_t p, uint32_t y) {
  overlays[o].ypos2[p] = y;
  overlays[o].DropShape();
}

void OverlayWidget::SetOverlay(uint32_t o, Pane* pane) {
  overlays[o].DropShape();
  Widget_Replace(overlays[o].pane, pane);
}

// Walks from the last overlay, the topmost, downward, and the bounds test uses 64 bits so that
// xpos + width cannot overflow. An overlay with points also needs its shape, built on the first
// hit and kept until DropShape, to contain the point.
OverlayWidget_Overlay* OverlayWidget::FocusMouse(int32_t& x, int32_t& y) {
  for (size_t i = overlays.size(); i-- > 0;) {
    OverlayWidget_Overlay& o = overlays[i];
    bool points = !o.xpos2.empty();
    if (points && (o.type == 2 || o.type == 5)) continue;  // a line has no area
    if (int64_t(x) < o.xpos || int64_t(x) >= int64_t(o.xpos) + o.width) continue;
    if (int64_t(y) < o.ypos || int64_t(y) >= int64_t(o.ypos) + o.height) continue;
    if (points) {
      if (!o.hasregion) {
        o.region = OverlayWidget_Shape(o);
        o.hasregion = true;
      }
      if (!o.region.contains(QPointF(x, y))) continue;
    }
    x -= int32_t(o.xpos);
    y -= int32_t(o.ypos);
    return &o;
  }
  return nullptr;
}

int32_t OverlayWidget::ProcessMouse(const String& key, int32_t x, int32_t y) {
  OverlayWidget_Overlay* o = FocusMouse(x, y);
  // PANE_NOTTAKEN when no overlay holds the point or when the hit overlay has no pane.
  return o && o->pane ? o->pane->ProcessMouse(key, x, y) : PANE_NOTTAKEN;
}

int32_t OverlayWidget::ProcessMouse2(const String& key, int32_t x, int32_t y) {
  OverlayWidget_Overlay* o = FocusMouse(x, y);
  return o && o->pane ? o->pane->ProcessMouse2(key, x, y) : PANE_NOTTAKEN;
}

uint32_t OverlayWidget::PageCount() {
  uint32_t pages = 1;
  for (OverlayWidget_Overlay& o : overlays)
    if (o.pane) pages = std::max(pages, o.pane->PageCount());
  return pages;
}

// The drawn size shrinks to fit the frame: xpos 90 and width 30 in a frame 100 wide draw 10. An
// outlined overlay draws its polyline or inset rectangle in the pane's colours, then redraws its
// pane only on a Frame_Dummy. A pane-less overlay fills its area unless the frame is transparent.
bool OverlayWidget::DrawOne(Frame& frame, OverlayWidget_Overlay& o, uint32_t W, uint32_t H) {
  if (o.width == 0 || o.height == 0 || o.xpos >= W || o.ypos >= H) return false;
  uint32_t w = std::min(o.width, W - o.xpos), h = std::min(o.height, H - o.ypos);
  bool outlined = o.thickness != 0, points = !o.xpos2.empty();
  bool shaped = !outlined && points;
  Frame_Points xs, ys;
  if (shaped) Moved(o, xs, ys);
  if (o.pane) {
    frame.SaveState();
    if (shaped || w < o.width || h < o.height) frame.ClipToRectangle(o.xpos, o.ypos, w, h, xs, ys);
    // The pane draws at the overlay's origin with the overlay's full size, and the clip set above
    // trims what falls outside.
    frame.Reposition(int32_t(o.xpos), int32_t(o.ypos), o.width, o.height);
    if (outlined) {
      if (!o.pane->GetForeground().IsEmpty()) frame.SetForeground(o.pane->GetForeground());
      if (!o.pane->GetBackground().IsEmpty()) frame.SetBackground(o.pane->GetBackground());
      if (points)
        frame.Poly(o.xpos2, o.ypos2, o.thickness, o.type);
      else
        frame.Rectangle(0, 0, Less(o.width, o.thickness), Less(o.height, o.thickness), o.thickness,
                        LINETYPE_SOLID);
      Frame_Dummy dummy;
      o.pane->Redraw(dummy);
    } else {
      o.pane->Redraw(frame);
    }
    frame.RestoreState();
    return true;
  }
  if (shaped) {
    frame.SaveState();
    frame.ClipToRectangle(o.xpos, o.ypos, w, h, xs, ys);
  }
  if (!frame.Transparent()) frame.Rectangle(o.xpos, o.ypos, w, h, 0, LINETYPE_NONE);
  if (shaped) frame.RestoreState();
  return true;
}

void OverlayWidget::Redraw(Frame& frame) {
  uint32_t W = frame.Width(), H = frame.Height();
  if (W == 0 || H == 0) return;
  // Painter order is used whenever any overlay is outlined or the frame is not interactive;
  // otherwise each drawn overlay is cut out of the clip before the ones below it draw.
  if (thickness != 0 || !frame.Interactive()) {
    if (!frame.Transparent()) frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
    for (OverlayWidget_Overlay& o : overlays) DrawOne(frame, o, W, H);
    return;
  }
  frame.SaveState();
  Frame_Points xs, ys;
  for (size_t i = overlays.size(); i-- > 0;) {
    OverlayWidget_Overlay& o = overlays[i];
    if (!DrawOne(frame, o, W, H)) continue;
    Moved(o, xs, ys);
    // The cut uses the same clipped size as DrawOne, together with the overlay's moved points.
    frame.ClipOutRectangle(o.xpos, o.ypos, std::min(o.width, W - o.xpos), std::min(o.height, H - o.ypos), xs,
                           ys);
  }
  if (!frame.Transparent()) frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
  frame.RestoreState();
}
