// The printer frame: the graphics state with its save stack over the
// printer's painter, the operations in device pixels moved by the state's
// offsets, and the pages of the print job.
#include "render/screen_frame.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTextOption>
#include <algorithm>
#include <climits>

#include "error/errors.h"
#include "platform/system.h"
#include "render/screen.h"

namespace {

// A refused page break leaves this last error code.
constexpr Natural PAGEBREAKFAILED = 999;

// Clamps to half the int range, so the sum of two clamped values (a coordinate plus a width, say)
// still fits in an int; for example 4000000000 becomes 1073741823.
int Clamp(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); }

}  // namespace

// The offsets are added in 64 bits before clamping, so a large unsigned coordinate with a negative
// offset cannot wrap.
QRect Screen_FrameMoved(uint32_t x, uint32_t y, uint32_t width, uint32_t height, int32_t dx, int32_t dy) {
  return QRect(Clamp(int64_t(x) + dx), Clamp(int64_t(y) + dy), Clamp(width), Clamp(height));
}

QPolygon Screen_FramePolygon(const Frame_Points& xs, const Frame_Points& ys, int32_t dx, int32_t dy) {
  QPolygon polygon;
  // Only as many points as the shorter list holds are used; the extra coordinates of the longer
  // list are dropped.
  size_t n = std::min(xs.size(), ys.size());
  polygon.reserve(qsizetype(n));
  for (size_t i = 0; i < n; ++i) polygon << QPoint(Clamp(int64_t(xs[i]) + dx), Clamp(int64_t(ys[i]) + dy));
  return polygon;
}

QRegion Screen_FrameRegion(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const Frame_Points& xs,
                           const Frame_Points& ys, int32_t dx, int32_t dy) {
  QRegion region(Screen_FrameMoved(x, y, width, height, dx, dy));
  // With no points the region is just the moved rectangle; otherwise it is the part of the
  // rectangle inside the polygon, using odd-even fill.
  if (!xs.empty()) region &= QRegion(Screen_FramePolygon(xs, ys, dx, dy), Qt::OddEvenFill);
  return region;
}

void Screen_FrameSection(QPainter& painter, const QRect& box, const QColor& pen, Frame::LineSection section) {
  const uint32_t width = uint32_t(box.width()), height = uint32_t(box.height());
  // Returning on an empty box keeps width - 1 and height - 1 below from wrapping around.
  if (box.width() <= 0 || box.height() <= 0) return;
  bool right = section == Frame::RIGHT || section == Frame::TOPRIGHT || section == Frame::BOTTOMRIGHT;
  bool bottom = section == Frame::BOTTOM || section == Frame::BOTTOMLEFT || section == Frame::BOTTOMRIGHT;
  // The centre line is chosen by side: right and bottom sections take width / 2, the others (width
  // - 1) / 2. A width of 4 gives column 2 or 1, so the joining arms meet; a width of 5 gives 2 for
  // both.
  uint32_t cx = right ? width / 2 : (width - 1) / 2;
  uint32_t cy = bottom ? height / 2 : (height - 1) / 2;
  int64_t left = box.left(), top = box.top();
  // One segment of single pixels, both ends included: filled exactly, as a
  // pen's line may leave its last pixel out.
  auto segment = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    painter.fillRect(
        QRect(Clamp(left + x0), Clamp(top + y0), Clamp(int64_t(x1) - x0 + 1), Clamp(int64_t(y1) - y0 + 1)),
        pen);
  };
  switch (section) {
    case Frame::TOP:
    case Frame::BOTTOM:
    case Frame::HORIZONTAL:
      segment(0, cy, width - 1, cy);
      break;
    case Frame::LEFT:
    case Frame::RIGHT:
    case Frame::VERTICAL:
      segment(cx, 0, cx, height - 1);
      break;
    case Frame::CROSSING:
      segment(0, cy, width - 1, cy);
      segment(cx, 0, cx, height - 1);
      break;
    // The corner opens down and to the right: one arm runs from the centre to the bottom, the
    // other to the right edge.
    case Frame::TOPLEFT:
      segment(cx, cy, cx, height - 1);
      segment(cx, cy, width - 1, cy);
      break;
    case Frame::TOPRIGHT:
      segment(cx, cy, cx, height - 1);
      // The left arm stops one pixel short of the centre, which the vertical arm already covers;
      // the guard keeps cx - 1 from wrapping when cx is 0.
      if (cx > 0) segment(0, cy, cx - 1, cy);
      break;
    case Frame::BOTTOMLEFT:
      segment(cx, cy, width - 1, cy);
      // The upper arm stops just above the centre row; the guard keeps cy - 1 from wrapping when
      // cy is 0.
      if (cy > 0) segment(cx, 0, cx, cy - 1);
      break;
    case Frame::BOTTOMRIGHT:
      // Its upper half reaches the centre: the corner pixel of a box.
      if (cx > 0) segment(0, cy, cx - 1, cy);
      segment(cx, 0, cx, cy);
      break;
  }
}

// Kinds 1 and 2 use every point pair. Kinds 3 to 6 take a box from xs[0], ys[0] with xs[1], ys[1]
// as its width and height, and the later entries as extra parameters. Any other kind draws
// nothing.
void Screen_FrameShape(QPainter& painter, const Frame_Points& xs, const Frame_Points& ys, uint32_t kind,
                       int32_t dx, int32_t dy) {
  if (xs.empty()) return;
  size_t n = std::min(xs.size(), ys.size());
  auto box = [&] { return Screen_FrameMoved(xs[0], ys[0], xs[1], ys[1], dx, dy); };
  switch (kind) {
    case 1:
      if (n >= 1) painter.drawPolygon(Screen_FramePolygon(xs, ys, dx, dy), Qt::OddEvenFill);
      break;
    case 2:
      if (n >= 1) painter.drawPolyline(Screen_FramePolygon(xs, ys, dx, dy));
      break;
    case 3:
      // Casting through int32_t turns the unsigned values back into signed Qt angles (1/16
      // degree), so negative spans still reach the painter.
      if (n >= 3) painter.drawPie(box(), int(int32_t(xs[2])), int(int32_t(ys[2])));
      break;
    case 4:
      if (n >= 2) painter.drawEllipse(box());
      break;
    case 5:
      if (n >= 3) painter.drawArc(box(), int(int32_t(xs[2])), int(int32_t(ys[2])));
      break;
    case 6:
      if (n >= 4)
        painter.drawPath(Frame_RingSegment(QRectF(box()), int32_t(xs[2]), int32_t(ys[2]), xs[3], ys[3]));
      break;
    default:
      break;
  }
}

void Screen_FramePlainText(QPainter& painter, int left, int top, int32_t wrapwidth, int32_t centerheight,
                           const QString& text) {
  // With both limits the text wraps and is centred in the box. With only a height it stays on one
  // line in a very wide box. With only a width it wraps from the top in a very tall box.
  if (wrapwidth > 0 && centerheight > 0) {
    painter.drawText(QRect(left, top, wrapwidth, centerheight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
  } else if (centerheight > 0) {
    painter.drawText(QRect(left, top, 1000000, centerheight), Qt::AlignLeft | Qt::AlignVCenter, text);
  } else if (wrapwidth > 0) {
    painter.drawText(QRect(left, top, wrapwidth, 1000000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     text);
  } else {
    QFontMetrics metrics(painter.font(), painter.device());
    // With neither limit the baseline goes at top + leading + ascent, so (left, top) is the top of
    // the line; leading 2 and ascent 30 put it at top + 32.
    painter.drawText(QPoint(left, top + metrics.leading() + metrics.ascent()), text);
  }
}

void Screen_FrameHtml(QPainter& painter, int32_t wrapwidth, int32_t centerheight, const QString& text,
                      const QColor& pen) {
  Screen_TextDocument document;
  // Giving the layout the painter's device makes the text measure at the printer's resolution, not
  // the screen's.
  document.documentLayout()->setPaintDevice(painter.device());
  document.setDocumentMargin(0);
  document.setDefaultFont(painter.font());
  // Here only whether centerheight is positive matters: it chooses vertical centring, not a box
  // height.
  if (centerheight > 0) {
    QTextOption option = document.defaultTextOption();
    option.setAlignment(Qt::AlignVCenter);
    document.setDefaultTextOption(option);
  }
  document.setHtml(text);
  // Without a positive wrap width no text width is set, so lines break only where the HTML breaks
  // them.
  if (wrapwidth > 0) document.setTextWidth(wrapwidth);
  QAbstractTextDocumentLayout::PaintContext context;
  // The pen colour reaches the text through the palette's Text role in the paint context.
  context.palette.setColor(QPalette::Text, pen);
  document.documentLayout()->draw(&painter, context);
}

QPen Screen_FramePen(const QColor& color, uint32_t width, Qt::PenCapStyle cap) {
  // A width of 0 gives Qt's cosmetic one-pixel pen; very large widths are capped at INT_MAX / 2.
  return QPen(QBrush(color), qreal(std::min<uint32_t>(width, INT_MAX / 2)), Qt::SolidLine, cap,
              Qt::BevelJoin);
}

// The state starts from the painter's window, so its origin becomes the first offset. NextPage
// moves page from -1 to 0 and counts the first page in the job; a page break happens only if an
// earlier frame left marks on the job's current page.
Screen_Frame::Screen_Frame(QPainter& painter, Screen_FrameJob& job) : painter(painter), job(job) {
  QRect window = painter.window();
  state.width = window.width();
  state.height = window.height();
  state.xoffset = window.left();
  state.yoffset = window.top();
  state.clip = QRegion(window);
  state.cliprect = window;
  state.foreground = Color(0, 0, 0);
  // The colour goes to both the brush and the painter's background, so Rectangle fills with it.
  SetBackground(Color(100, 100, 100));
  painter.setFont(Screen_TranslateFont(false, Font(std::string_view())));
  NextPage();
  SetTransparent(true);
}

QRect Screen_Frame::Moved(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const {
  return Screen_FrameMoved(x, y, width, height, state.xoffset, state.yoffset);
}

bool Screen_Frame::PageHidden() {
  if (!job.Active()) {
    WriteWarning("Print job aborted!");
    return true;
  }
  uint32_t from = job.FromPage(), to = job.ToPage();
  // A ToPage of 0 means no upper bound. With range 2 to 3, pages 1 and 4 are hidden.
  return job.page < from || (to != 0 && to < job.page);
}

void Screen_Frame::NextPage() {
  ++page;
  ++job.page;
  // A hidden page neither breaks nor marks the job. With range 2 to 3: page 1 is hidden; page 2
  // finds incomplete false and gets no break; page 3 breaks.
  if (PageHidden()) return;
  if (job.incomplete && !job.NewPage()) System_SetLastErrorCode(PAGEBREAKFAILED);
  job.incomplete = true;
}

void Screen_Frame::SetBackground(const Color& color) {
  QBrush brush(color.Q());
  painter.setBrush(brush);
  painter.setBackground(brush);
  state.background = color;
}

void Screen_Frame::SetStyle(const Font& font) { painter.setFont(Screen_TranslateFont(false, font)); }

void Screen_Frame::Reposition(int32_t dx, int32_t dy, uint32_t width, uint32_t height) {
  // Offsets add up over nested calls and are clamped at each step; width and height are replaced,
  // not added.
  state.xoffset = Clamp(int64_t(state.xoffset) + dx);
  state.yoffset = Clamp(int64_t(state.yoffset) + dy);
  state.width = Clamp(width);
  state.height = Clamp(height);
}

void Screen_Frame::ClipToRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                   const Frame_Points& xs, const Frame_Points& ys) {
  state.clip &= Screen_FrameRegion(x, y, width, height, xs, ys, state.xoffset, state.yoffset);
  // cliprect follows only the rectangles, for Print's quick skip; a zero-sized rectangle leaves it
  // as it was. ClipOutRectangle never changes it.
  if (!state.cliprect.isEmpty() && width != 0 && height != 0)
    state.cliprect = state.cliprect.intersected(Moved(x, y, width, height));
  painter.setClipRegion(state.clip);
}

void Screen_Frame::ClipOutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                    const Frame_Points& xs, const Frame_Points& ys) {
  state.clip -= Screen_FrameRegion(x, y, width, height, xs, ys, state.xoffset, state.yoffset);
  painter.setClipRegion(state.clip);
}

void Screen_Frame::Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t thickness,
                             LineType line) {
  // The pen is set before the size check, so it stays on the painter for later drawing even when
  // nothing is drawn here. Non-solid lines get the cosmetic pen.
  if (line == LINETYPE_NONE)
    painter.setPen(Qt::NoPen);
  else
    painter.setPen(
        Screen_FramePen(state.foreground.Q(), line == LINETYPE_SOLID ? thickness : 0, Qt::FlatCap));
  if (width == 0 || height == 0) return;
  painter.drawRect(Moved(x, y, width, height));
}

void Screen_Frame::Line(uint32_t x, uint32_t y, uint32_t width, uint32_t height, LineType line,
                        LineSection section) {
  if (line == LINETYPE_NONE || width == 0 || height == 0) return;
  // A solid line fills its whole box; other types draw one single-pixel section of a grid line.
  if (line == LINETYPE_SOLID) {
    painter.fillRect(Moved(x, y, width, height), state.foreground.Q());
    return;
  }
  Screen_FrameSection(painter, Moved(x, y, width, height), state.foreground.Q(), section);
}

void Screen_Frame::Poly(const Frame_Points& xs, const Frame_Points& ys, uint32_t thickness, uint32_t kind) {
  if (xs.empty()) return;
  // Thickness 0 means the shape is filled with the brush but has no outline.
  if (thickness == 0)
    painter.setPen(Qt::NoPen);
  else
    painter.setPen(Screen_FramePen(state.foreground.Q(), thickness, Qt::SquareCap));
  Screen_FrameShape(painter, xs, ys, kind, state.xoffset, state.yoffset);
}

void Screen_Frame::Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
                         const QString& text) {
  int left = Clamp(int64_t(x) + state.xoffset), top = Clamp(int64_t(y) + state.yoffset);
  const QRect& cut = state.cliprect;
  // Text is skipped only when it starts right of or below cliprect; a start left of or above it is
  // still drawn.
  if (cut.isEmpty() || left > cut.right() || top > cut.bottom()) return;
  QColor pen = state.foreground.Q();
  painter.setPen(pen);
  if (html) {
    painter.save();
    painter.translate(left, top);
    // The font is reset to the default point size and the painter scaled by the ratio, so the HTML
    // lays out at the default size and scaling brings back the chosen size; restore undoes the
    // font, translation and scale.
    qreal defaultsize = Screen_DefaultPointSize();
    qreal ratio = Screen_SizeRatio(painter.font(), defaultsize);
    QFont font = painter.font();
    if (defaultsize > 0) font.setPointSizeF(defaultsize);
    painter.setFont(font);
    painter.scale(ratio, ratio);
    Screen_FrameHtml(painter, wrapwidth, centerheight, text, pen);
    painter.restore();
    return;
  }
  Screen_FramePlainText(painter, left, top, wrapwidth, centerheight, text);
}

void Screen_Frame::Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap& pixmap) {
  // When not transparent, the background brush fills the box with no outline before the pixmap is
  // drawn over it.
  if (!Transparent()) Rectangle(x, y, width, height, 0, LINETYPE_NONE);
  if (!pixmap.isNull() && width != 0 && height != 0) painter.drawPixmap(Moved(x, y, width, height), pixmap);
}

void Screen_Frame::SaveState() {
  // The painter and the frame state are pushed together, so RestoreState must pop both; restoring
  // with an empty stack fails an internal assertion.
  painter.save();
  savedstates.push_back(state);
}

void Screen_Frame::RestoreState() {
  if (savedstates.empty()) AssertFail(ERROR_INTERNAL, "render/screen_frame", 273);
  painter.restore();
  state = savedstates.back();
  savedstates.pop_back();
}
