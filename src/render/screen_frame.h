// Screen_Frame: a frame drawing the pages of a print job with the printer's
// painter, and the print job's state it reaches (Screen_FrameJob): the page
// counter, whether the current page holds marks, the chosen page range and
// the page break. The job outlives its frames, so trees printed one after
// the other in one job go on numbering its pages; deleting a frame never
// ends the job.
#pragma once

#include <QPen>
#include <QRect>
#include <QRegion>

#include "render/frame.h"

class QPainter;
class QPolygon;

// What the frames drawing on a painter share, in device pixels moved by
// (dx, dy): the moved rectangle, point lists and clip area (the rectangle
// within the polygon of the points when there are); one section of a grid
// line in a moved box, in single pixels of the pen colour; the shapes of
// Poly with the painter's pen and brush; plain text at (left, top) as Print
// lays it out; and the solid pen of a width (0: cosmetic) with bevel joins.
QRect Screen_FrameMoved(uint32_t x, uint32_t y, uint32_t width, uint32_t height, int32_t dx, int32_t dy);
QPolygon Screen_FramePolygon(const Frame_Points& xs, const Frame_Points& ys, int32_t dx, int32_t dy);
QRegion Screen_FrameRegion(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const Frame_Points& xs,
                           const Frame_Points& ys, int32_t dx, int32_t dy);
void Screen_FrameSection(QPainter& painter, const QRect& box, const QColor& pen, Frame::LineSection section);
void Screen_FrameShape(QPainter& painter, const Frame_Points& xs, const Frame_Points& ys, uint32_t kind,
                       int32_t dx, int32_t dy);
void Screen_FramePlainText(QPainter& painter, int left, int top, int32_t wrapwidth, int32_t centerheight,
                           const QString& text);
// HTML text at the painter's origin, laid out with its font.
void Screen_FrameHtml(QPainter& painter, int32_t wrapwidth, int32_t centerheight, const QString& text,
                      const QColor& pen);
QPen Screen_FramePen(const QColor& color, uint32_t width, Qt::PenCapStyle cap);

class Screen_FrameJob {
 public:
  virtual ~Screen_FrameJob() = default;
  // The printer still takes pages: the job was neither cancelled nor failed.
  virtual bool Active() = 0;
  // The pages the user chose, numbered from 1; 0 when no range was chosen.
  virtual uint32_t FromPage() = 0;
  virtual uint32_t ToPage() = 0;
  // Ends the printed page and begins the next; false when the printer
  // refuses.
  virtual bool NewPage() = 0;

  // Pages begun in the job, from 1; the page printed on holds marks, so the
  // next shown page needs a break.
  uint32_t page = 0;
  bool incomplete = false;
};

class Screen_Frame : public Frame {
 public:
  struct State {
    int32_t width = 0, height = 0;
    int32_t xoffset = 0, yoffset = 0;
    Color foreground, background;
    int32_t pageoffset = 0;
    QRegion clip;  // device coordinates
    bool transparent = false;
    QRect cliprect;  // text starting outside it is skipped
  };

  // The frame over the painter's window: black on white, the printer's
  // default font, the first page begun; then transparent.
  Screen_Frame(QPainter& painter, Screen_FrameJob& job);

  bool Interactive() override { return false; }
  bool Transparent() override { return state.transparent; }
  uint32_t Width() override { return uint32_t(state.width); }
  uint32_t Height() override { return uint32_t(state.height); }
  uint32_t Page() override { return uint32_t(page + state.pageoffset); }
  // Outside the chosen range; true with the warning "Print job aborted!"
  // once the printer stopped.
  bool PageHidden() override;
  // A page break, unless the page is hidden or nothing is on the page yet;
  // a refused break sets the last error code 999.
  void NextPage() override;
  void RenumberPage(int32_t delta) override { state.pageoffset += delta; }
  void SetForeground(const Color& color) override { state.foreground = color; }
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
  void Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
             const QString& text) override;
  void Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap& pixmap) override;
  void SaveState() override;
  void RestoreState() override;

 private:
  QRect Moved(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const;

  QPainter& painter;
  Screen_FrameJob& job;
  State state;
  Frame_Vector<State> savedstates;
  int32_t page = -1;  // pages begun on this frame, less one
};
