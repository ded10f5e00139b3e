// Control_Frame: the frame that draws a pane tree on a widget's painter (the
// face of a custom-drawn control, a cell, header section or empty row of a
// list the program paints), or, without a painter, only measures: text and
// images then record the extent they would cover in the shared extent
// statics below, which the list delegate sizes its rows by. A frame lives
// for one paint or one measuring pass, in the general pool.
#pragma once

#include <QColor>
#include <QRect>
#include <QRegion>
#include <cstdint>

#include "render/color.h"
#include "render/font.h"
#include "render/frame.h"

class Control_Instance;
class QPainter;

// The extent recorded by text and images drawn on control frames, in
// device pixels. The invalid flags say nothing is recorded yet in that
// direction: a measuring pass sets both before it draws (an image drawn
// during a normal paint widens the extent too) and reads the extent after.
extern int32_t Control_minx, Control_maxx, Control_miny, Control_maxy;
extern bool Control_invalidx, Control_invalidy;

class Control_Frame : public Frame {
 public:
  struct State {
    int32_t width = 0, height = 0;
    int32_t xoffset = 0, yoffset = 0;
    QColor foreground;
    Color background;
    int32_t pageoffset = 0;
    QRegion clip;  // device coordinates
    bool transparent = false;
    Font font;
  };

  // The frame over area of the painter, or a measuring frame without one
  // (trackx: it records horizontal extents too). The clip is the area,
  // narrowed by the painter's clip when it has one; the pen is the
  // painter's pen colour (invalid without painter); the background white;
  // the font the empty description. The instance is not kept.
  Control_Frame(Control_Instance* instance, QPainter* painter, bool trackx, const QRect& area);

  bool Interactive() override { return true; }
  bool Transparent() override { return state.transparent; }
  uint32_t Width() override { return uint32_t(state.width); }
  uint32_t Height() override { return uint32_t(state.height); }
  uint32_t Page() override { return uint32_t(page + state.pageoffset); }
  // A control frame has no pages: both are an internal failure.
  bool PageHidden() override;
  void NextPage() override;
  void RenumberPage(int32_t delta) override { state.pageoffset += delta; }
  void SetForeground(const Color& color) override { state.foreground = color.Q(); }
  void SetBackground(const Color& color) override;
  void SetStyle(const Font& font) override;
  void SetTransparent(bool transparent) override { state.transparent = transparent; }
  void Reposition(int32_t dx, int32_t dy, uint32_t width, uint32_t height) override;
  void ClipToRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       const Frame_Points& xs = Frame_NoPoints(),
                       const Frame_Points& ys = Frame_NoPoints()) override;
  void ClipOutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const Frame_Points& xs = Frame_NoPoints(),
                        const Frame_Points& ys = Frame_NoPoints()) override;
  void Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t thickness,
                 LineType line) override;
  void Poly(const Frame_Points& xs, const Frame_Points& ys, uint32_t thickness, uint32_t kind) override;
  void Line(uint32_t x, uint32_t y, uint32_t width, uint32_t height, LineType line,
            LineSection section) override;
  // Without a painter: the extent the text would cover (see the statics).
  void Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
             const QString& text) override;
  // Records its rectangle, painter or not.
  void Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap& pixmap) override;
  void SaveState() override;
  void RestoreState() override;

  const State& Current() const { return state; }

 private:
  QRect Moved(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const;
  // Widens the shared extent by the box at (x, y) of w x h, moved by the
  // offsets; horizontally only with trackx.
  void Record(uint32_t x, uint32_t y, int64_t w, int64_t h);

  QPainter* painter;
  bool trackx;
  State state;
  Frame_Vector<State> savedstates;
  int32_t page = -1;
};
