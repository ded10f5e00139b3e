// The frame, the drawing surface of the retained pane trees: the 22 operations
// every mark of a tree goes through (Frame), with integer device pixels
// relative to the frame's current origin, and the frame that discards
// everything (Frame_Dummy). Frames, like the trees, live in the general pool:
// none survives a commit.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/color.h"
#include "render/font.h"
#include "render/linetype.h"
#include "util/distinct.h"
#include "util/fastmem.h"

class QPainterPath;
class QPixmap;
class QRectF;

// Statistics slots of the general pool: panes and widgets, the vectors and
// maps of the trees, and the frames.
constexpr int FRAME_TREESLOT = 60;
constexpr int FRAME_VECTORSLOT = 61;
constexpr int FRAME_FRAMESLOT = 62;

// The vectors of a tree and of its drawing, in the general pool.
template <class T>
using Frame_Vector = std::vector<T, MakeAllocator<T, FastMemory<0>::Check<FRAME_VECTORSLOT>>>;
// A point list: the x values or the y values of a shape.
using Frame_Points = Frame_Vector<uint32_t>;

// The empty point list.
const Frame_Points& Frame_NoPoints();

// Angles come in sixteenths of a degree.
constexpr double FRAME_DEGREES = 0.0625;

// The closed ring segment of Poly kind 6: the outer arc in the box from
// start through span (sixteenths of a degree), then back along the inner
// ellipse of the given size centred in the box.
QPainterPath Frame_RingSegment(const QRectF& outer, int32_t start, int32_t span, double innerwidth,
                               double innerheight);

class Frame : public Distinct {
 public:
  // The piece of a grid line that one cell of a line grid shows.
  enum LineSection {
    TOP = 0,
    BOTTOM = 1,
    HORIZONTAL = 2,
    LEFT = 3,
    RIGHT = 4,
    VERTICAL = 5,
    TOPLEFT = 6,
    TOPRIGHT = 7,
    BOTTOMLEFT = 8,
    BOTTOMRIGHT = 9,
    CROSSING = 10,
  };

  // True when the frame shows a live widget (input can follow); false when
  // it prints or discards.
  virtual bool Interactive() = 0;
  virtual bool Transparent() = 0;
  // The current drawing area.
  virtual uint32_t Width() = 0;
  virtual uint32_t Height() = 0;
  // The page being drawn, as the current drawer numbers it (from 0).
  virtual uint32_t Page() = 0;
  // The page lies outside the pages the user chose; drawers may skip it.
  virtual bool PageHidden();
  virtual void NextPage() = 0;
  // Adds delta to the page numbers the drawers see; part of the state.
  virtual void RenumberPage(int32_t delta) = 0;
  virtual void SetForeground(const Color& color) = 0;
  virtual void SetBackground(const Color& color) = 0;
  virtual void SetStyle(const Font& font) = 0;
  virtual void SetTransparent(bool transparent) = 0;
  // Moves the origin by (dx, dy) and makes the area width x height; the
  // clip stays.
  virtual void Reposition(int32_t dx, int32_t dy, uint32_t width, uint32_t height) = 0;
  // Narrows the clip to the rectangle, or to the rectangle within the
  // polygon through the points (odd-even) when xs is not empty.
  virtual void ClipToRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                               const Frame_Points& xs = Frame_NoPoints(),
                               const Frame_Points& ys = Frame_NoPoints()) = 0;
  // Takes the same area out of the clip.
  virtual void ClipOutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                const Frame_Points& xs = Frame_NoPoints(),
                                const Frame_Points& ys = Frame_NoPoints()) = 0;
  // Fills the rectangle with the background and outlines it.
  virtual void Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t thickness,
                         LineType line) = 0;
  // A polygon (1), polyline (2), pie (3), ellipse (4), arc (5) or ring
  // segment (6) given by its point lists.
  virtual void Poly(const Frame_Points& xs, const Frame_Points& ys, uint32_t thickness, uint32_t kind) = 0;
  // One section of a grid line inside the box.
  virtual void Line(uint32_t x, uint32_t y, uint32_t width, uint32_t height, LineType line,
                    LineSection section) = 0;
  // Plain or HTML text at (x, y), wrapped at a positive width and centred
  // vertically in a positive height.
  virtual void Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
                     const QString& text) = 0;
  // The pixmap scaled into the rectangle.
  virtual void Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap& pixmap) = 0;
  // Pushes and pops the whole state; drawers match every save with one
  // restore.
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;

  static void* operator new(size_t size);
  static void operator delete(void* frame, size_t size);
};

// Discards everything: no size, page 0, neither interactive nor
// transparent. A tree drawn on it makes no marks.
class Frame_Dummy : public Frame {
 public:
  bool Interactive() override { return false; }
  bool Transparent() override { return false; }
  uint32_t Width() override { return 0; }
  uint32_t Height() override { return 0; }
  uint32_t Page() override { return 0; }
  void NextPage() override {}
  void RenumberPage(int32_t) override {}
  void SetForeground(const Color&) override {}
  void SetBackground(const Color&) override {}
  void SetStyle(const Font&) override {}
  void SetTransparent(bool) override {}
  void Reposition(int32_t, int32_t, uint32_t, uint32_t) override {}
  void ClipToRectangle(uint32_t, uint32_t, uint32_t, uint32_t, const Frame_Points& = Frame_NoPoints(),
                       const Frame_Points& = Frame_NoPoints()) override {}
  void ClipOutRectangle(uint32_t, uint32_t, uint32_t, uint32_t, const Frame_Points& = Frame_NoPoints(),
                        const Frame_Points& = Frame_NoPoints()) override {}
  void Rectangle(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, LineType) override {}
  void Poly(const Frame_Points&, const Frame_Points&, uint32_t, uint32_t) override {}
  void Line(uint32_t, uint32_t, uint32_t, uint32_t, LineType, LineSection) override {}
  void Print(bool, uint32_t, uint32_t, int32_t, int32_t, const QString&) override {}
  void Image(uint32_t, uint32_t, uint32_t, uint32_t, const QPixmap&) override {}
  void SaveState() override {}
  void RestoreState() override {}
};
