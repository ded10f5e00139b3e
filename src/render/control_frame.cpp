// The control frame: the graphics state with its save stack over a
// widget's painter, the operations in device pixels moved by the state's
// offsets, and the measuring of text and images into the shared extent.
#include "render/control_frame.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <climits>

#include "error/errors.h"
#include "render/screen.h"
#include "render/screen_frame.h"

// This extent is shared by every frame. Frames without a painter widen it through Record, and the
// x range grows only for frames made with trackx. The invalid flags mean that nothing has been
// recorded yet.
int32_t Control_minx = 0, Control_maxx = 0, Control_miny = 0, Control_maxy = 0;
bool Control_invalidx = true, Control_invalidy = true;

namespace {

// The tag passed to AssertFail by this file's checks.
constexpr const char* FRAMETAG = "render/control_frame";

// Sizes and positions of the measuring: far beyond any widget.
constexpr int UNBOUNDED = 10000000;

// The clamp to half the int32 range keeps the sum of two bounded values within int32. For example,
// 3000000000 becomes 1073741823.
int32_t Bounded(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); }

// Widens [low, high] to include [from, from + size], or makes it that when
// nothing was recorded yet.
void Widen(int32_t& low, int32_t& high, bool& invalid, int32_t from, int64_t size) {
  // For example, on an empty range, from 10 with size 20 gives [10, 30]. A later from 5 with size
  // 10 then gives [5, 30].
  const int32_t to = Bounded(int64_t(from) + size);
  if (invalid) {
    low = from;
    high = to;
    invalid = false;
    return;
  }
  low = std::min(low, from);
  high = std::max(high, to);
}

}  // namespace

// The area gives the size, the offsets and the starting clip. The clip is narrowed by the
// painter's clip, where an empty painter clip counts as none. The foreground comes from the pen.
Control_Frame::Control_Frame(Control_Instance*, QPainter* painter, bool trackx, const QRect& area)
    : painter(painter), trackx(trackx) {
  state.width = area.width();
  state.height = area.height();
  state.xoffset = area.left();
  state.yoffset = area.top();
  state.clip = QRegion(area);
  state.font = Font(std::string_view());
  if (painter) {
    const QRegion painted = painter->clipRegion();
    if (!painted.isEmpty()) state.clip &= painted;
    state.foreground = painter->pen().color();
    painter->setFont(Screen_TranslateFont(true, state.font));
  }
  SetBackground(Color(100, 100, 100));
}

// Frames over a widget have no pages, so any call fails an assertion.
bool Control_Frame::PageHidden() { AssertFail(ERROR_INTERNAL, FRAMETAG, 62); }

void Control_Frame::NextPage() { AssertFail(ERROR_INTERNAL, FRAMETAG, 64); }

// The coordinates move by the state's current offsets.
QRect Control_Frame::Moved(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const {
  return Screen_FrameMoved(x, y, width, height, state.xoffset, state.yoffset);
}

// The extent is kept in widget coordinates, with the offsets added in. Height is always recorded;
// width only with trackx.
void Control_Frame::Record(uint32_t x, uint32_t y, int64_t w, int64_t h) {
  Widen(Control_miny, Control_maxy, Control_invalidy, Bounded(int64_t(y) + state.yoffset), h);
  if (trackx) Widen(Control_minx, Control_maxx, Control_invalidx, Bounded(int64_t(x) + state.xoffset), w);
}

void Control_Frame::SetBackground(const Color& color) {
  // Brush and background are set together, so the fills of Line and Image (through Rectangle) use
  // the background color.
  if (painter) {
    QBrush brush(color.Q());
    painter->setBrush(brush);
    painter->setBackground(brush);
  }
  state.background = color;
}

void Control_Frame::SetStyle(const Font& font) {
  state.font = font;
  if (painter) painter->setFont(Screen_TranslateFont(true, font));
}

// Offsets add to the ones already in force, while width and height are replaced. SaveState and
// RestoreState undo both.
void Control_Frame::Reposition(int32_t dx, int32_t dy, uint32_t width, uint32_t height) {
  state.xoffset = Bounded(int64_t(state.xoffset) + dx);
  state.yoffset = Bounded(int64_t(state.yoffset) + dy);
  state.width = Bounded(width);
  state.height = Bounded(height);
}

void Control_Frame::ClipToRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                    const Frame_Points& xs, const Frame_Points& ys) {
  // The clip narrows both the state and the painter, and RestoreState brings both back.
  state.clip &= Screen_FrameRegion(x, y, width, height, xs, ys, state.xoffset, state.yoffset);
  if (painter) painter->setClipRegion(state.clip);
}

void Control_Frame::ClipOutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                     const Frame_Points& xs, const Frame_Points& ys) {
  state.clip -= Screen_FrameRegion(x, y, width, height, xs, ys, state.xoffset, state.yoffset);
  if (painter) painter->setClipRegion(state.clip);
}

void Control_Frame::Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t thickness,
                              LineType line) {
  if (!painter) return;
  // A rounded rectangle is filled with the foreground and has no outline, with thickness as the
  // corner radius. The previous brush is put back afterwards.
  if (line == LINETYPE_ROUNDED) {
    painter->setPen(Qt::NoPen);
    if (width == 0 || height == 0) return;
    const QBrush brush = painter->brush();
    painter->setBrush(state.foreground);
    const qreal radius = qreal(std::min<uint32_t>(thickness, INT_MAX / 2));
    painter->drawRoundedRect(Moved(x, y, width, height), radius, radius, Qt::AbsoluteSize);
    painter->setBrush(brush);
    return;
  }
  // With LINETYPE_NONE there is no pen, so drawRect only fills with the brush. A solid line uses
  // thickness as its width; every other type passes 0.
  if (line == LINETYPE_NONE)
    painter->setPen(Qt::NoPen);
  else
    painter->setPen(Screen_FramePen(state.foreground, line == LINETYPE_SOLID ? thickness : 0, Qt::FlatCap));
  if (width == 0 || height == 0) return;
  painter->drawRect(Moved(x, y, width, height));
}

void Control_Frame::Line(uint32_t x, uint32_t y, uint32_t width, uint32_t height, LineType line,
                         LineSection section) {
  if (!painter || width == 0 || height == 0) return;
  // A transparent frame with no line has nothing to draw.
  if (line == LINETYPE_NONE && state.transparent) return;
  const QRect box = Moved(x, y, width, height);
  // The gaps of a table without lines still get the background.
  if (!state.transparent && (line == LINETYPE_NONE || line == LINETYPE_SINGLE))
    painter->fillRect(box, painter->brush());
  // After the background fill, no line means the box is done.
  if (line == LINETYPE_NONE) return;
  if (line == LINETYPE_SOLID) {
    painter->fillRect(box, state.foreground);
    return;
  }
  Screen_FrameSection(*painter, box, state.foreground, section);
}

void Control_Frame::Poly(const Frame_Points& xs, const Frame_Points& ys, uint32_t thickness, uint32_t kind) {
  // With no points, nothing is drawn.
  if (!painter || xs.empty()) return;
  if (thickness == 0)
    painter->setPen(Qt::NoPen);
  else
    painter->setPen(Screen_FramePen(state.foreground, thickness, Qt::SquareCap));
  // The shape is always antialiased, and the painter's earlier hint is restored afterwards.
  const bool smooth = painter->testRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::Antialiasing, true);
  Screen_FrameShape(*painter, xs, ys, kind, state.xoffset, state.yoffset);
  if (!smooth) painter->setRenderHint(QPainter::Antialiasing, false);
}

void Control_Frame::Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
                          const QString& text) {
  if (painter) {
    // The text origin is moved by the offsets and bounded.
    const int left = Bounded(int64_t(x) + state.xoffset), top = Bounded(int64_t(y) + state.yoffset);
    painter->setPen(state.foreground);
    if (!html) {
      Screen_FramePlainText(*painter, left, top, wrapwidth, centerheight, text);
      return;
    }
    // HTML is drawn under a translation, and save and restore undo it.
    painter->save();
    painter->translate(left, top);
    Screen_FrameHtml(*painter, wrapwidth, centerheight, text, state.foreground);
    painter->restore();
    return;
  }
  // Measuring: the centring height plays no part.
  const QFont font = Screen_TranslateFont(true, state.font);
  int64_t w = 0, h = 0;
  if (html) {
    Screen_TextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    if (wrapwidth > 0) document.setTextWidth(wrapwidth);
    document.setHtml(text);
    h = int64_t(document.size().height());
    w = int64_t(document.idealWidth());
  } else if (!trackx && wrapwidth <= 0) {
    h = Screen_FontHeight(font, nullptr);
  } else {
    const QFontMetrics metrics = Screen_FontMetrics(font, nullptr);
    // With a wrap width, the text is measured with word wrap at that width. Otherwise it is
    // measured unwrapped in an unbounded box.
    const QRect bounds = wrapwidth > 0
                             ? metrics.boundingRect(QRect(0, 0, wrapwidth, UNBOUNDED), Qt::TextWordWrap, text)
                             : metrics.boundingRect(QRect(0, 0, UNBOUNDED, UNBOUNDED), 0, text);
    w = bounds.width();
    h = bounds.height();
  }
  // The extent is recorded in frame coordinates and moved by Record.
  Record(x, y, w, h);
}

void Control_Frame::Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap& pixmap) {
  // Images widen the extent even when painting.
  Record(x, y, width, height);
  if (!painter) return;
  // An opaque frame first fills the image's box with the background through Rectangle.
  if (!state.transparent) Rectangle(x, y, width, height, 0, LINETYPE_NONE);
  if (!pixmap.isNull() && width != 0 && height != 0) painter->drawPixmap(Moved(x, y, width, height), pixmap);
}

// The painter's state and the frame's state are saved together, so clip, font and brush come back
// as one.
void Control_Frame::SaveState() {
  if (painter) painter->save();
  savedstates.push_back(state);
}

void Control_Frame::RestoreState() {
  // A restore without a matching save fails an assertion.
  if (savedstates.empty()) AssertFail(ERROR_INTERNAL, FRAMETAG, 209);
  if (painter) painter->restore();
  state = savedstates.back();
  savedstates.pop_back();
}
