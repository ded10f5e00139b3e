// OverlayWidget: freely placed overlays stacked inside one pane, later ones
// on top. Each is a rectangle, optionally shaped by the points of a
// polygon, pie, ellipse, arc or ring segment (relative to the overlay's
// corner), optionally outlined, and optionally holding a pane.
#pragma once

#include <QPainterPath>

#include "render/frame.h"
#include "render/widget.h"

struct OverlayWidget_Overlay {
  uint32_t width = 0, height = 0;
  uint32_t xpos = 0, ypos = 0;
  uint32_t thickness = 0;  // 0: not outlined
  uint32_t type = 1;       // the Poly kinds
  Frame_Points xpos2, ypos2;
  Pane* pane = nullptr;
  // The hit-test shape, built on first use and dropped when the shape
  // changes.
  QPainterPath region;
  bool hasregion = false;

  void DropShape() {
    region = QPainterPath();
    hasregion = false;
  }
};

class OverlayWidget : public Widget {
 public:
  // The points an overlay's shape and hit test use at most.
  static constexpr uint32_t MAXPOINTS = 999;

  ~OverlayWidget() override;

  // Overlays removed from the end delete their panes; new ones are empty
  // rectangles of type 1.
  void SetOverlayCount(uint32_t n);
  // o below the count, p below the overlay's point count.
  void SetWidth(uint32_t o, uint32_t w) { overlays[o].width = w; }
  void SetHeight(uint32_t o, uint32_t h) { overlays[o].height = h; }
  void SetXPos(uint32_t o, uint32_t x) { overlays[o].xpos = x; }
  void SetYPos(uint32_t o, uint32_t y) { overlays[o].ypos = y; }
  void SetThickness(uint32_t o, uint32_t t);
  void SetOverlayType(uint32_t o, uint32_t t);
  // Shortens both point lists or extends them with 0.
  void SetPointCount(uint32_t o, uint32_t n);
  void SetXPos2(uint32_t o, uint32_t p, uint32_t x);
  void SetYPos2(uint32_t o, uint32_t p, uint32_t y);
  // Deletes the overlay's old pane and keeps the new one.
  void SetOverlay(uint32_t o, Pane* pane);

  size_t OverlayCount() const { return overlays.size(); }
  size_t PointCount(uint32_t o) const { return overlays[o].xpos2.size(); }

  // The topmost overlay under the point answers through its pane; an
  // overlay without a pane absorbs the event.
  int32_t ProcessMouse(const String& key, int32_t x, int32_t y) override;
  int32_t ProcessMouse2(const String& key, int32_t x, int32_t y) override;
  void Redraw(Frame& frame) override;
  // The most pages of an overlay's pane, at least 1.
  uint32_t PageCount() override;

 private:
  // The topmost overlay whose shape holds the point (made relative to it);
  // null when none does.
  OverlayWidget_Overlay* FocusMouse(int32_t& x, int32_t& y);
  // Draws one overlay; false when it lies outside the frame.
  bool DrawOne(Frame& frame, OverlayWidget_Overlay& overlay, uint32_t W, uint32_t H);

  Frame_Vector<OverlayWidget_Overlay> overlays;
  uint64_t thickness = 0;  // the outlines' sum: non-zero when any is outlined
};

// The overlay's hit-test shape in widget coordinates (winding fill): the
// polygon through its first 999 points, a pie, an ellipse or a ring
// segment; empty for any other kind or too few points.
QPainterPath OverlayWidget_Shape(const OverlayWidget_Overlay& overlay);
