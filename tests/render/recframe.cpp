// The recording frame and the logging panes of the drawing-tree tests.
#include "recframe.h"

#include "render/widget.h"

namespace {

// An empty color is written as "none"; any other as its decimal red, green and blue joined by
// commas, so the recorded lines can be compared as plain text.
std::string Text(const Color& c) {
  if (c.IsEmpty()) return "none";
  return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}

// Pairs the coordinates in order and stops at the shorter list, each pair led by a space: xs {1,
// 2} with ys {3} gives " 1,3", and no points give "", so a call's line ends right after its box.
std::string Points(const Frame_Points& xs, const Frame_Points& ys) {
  std::string text;
  for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
    text += " " + std::to_string(xs[i]) + "," + std::to_string(ys[i]);
  return text;
}

std::string Box(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

// A widget that ignores the mouse (both handlers answer -1) and reports a fixed number of pages.
class MarkWidget : public Widget {
 public:
  MarkWidget(std::string name, uint32_t pages) : name(std::move(name)), pages(pages) {}
  int32_t ProcessMouse(const String&, int32_t, int32_t) override { return -1; }
  int32_t ProcessMouse2(const String&, int32_t, int32_t) override { return -1; }
  void Redraw(Frame& frame) override {
    // Only a recording frame gets the line; drawn on any other frame this widget leaves no trace.
    // The page is read from the frame, so renumbering shows up here.
    if (auto* recording = dynamic_cast<RecordingFrame*>(&frame))
      recording->calls.push_back(name + " page " + std::to_string(frame.Page()) + " " +
                                 std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()));
  }
  uint32_t PageCount() override { return pages; }

 private:
  std::string name;
  uint32_t pages;
};

}  // namespace

// The page offset starts at 0, so Page() answers the page given here until RenumberPage moves it.
RecordingFrame::RecordingFrame(uint32_t width, uint32_t height, bool interactive, bool transparent,
                               uint32_t page)
    : interactive(interactive), page(page), state{width, height, transparent, 0} {}

// Only recorded: the page number and offset stay as they are, so Page() does not advance.
void RecordingFrame::NextPage() { calls.push_back("NextPage"); }
void RecordingFrame::RenumberPage(int32_t delta) {
  // The offset is kept in the saved state, so RestoreState undoes a renumbering. Page() adds it to
  // the start page in 64 bits and truncates, so page 0 with delta -1 reads as 4294967295.
  state.pageoffset += delta;
  calls.push_back("Renumber " + std::to_string(delta));
}
void RecordingFrame::SetForeground(const Color& color) { calls.push_back("Fg " + Text(color)); }
void RecordingFrame::SetBackground(const Color& color) { calls.push_back("Bg " + Text(color)); }
void RecordingFrame::SetStyle(const Font& font) {
  calls.push_back("Style " + std::to_string(font.GetSize()));
}
void RecordingFrame::SetTransparent(bool transparent) {
  state.transparent = transparent;
  calls.push_back(transparent ? "Transparent" : "Opaque");
}
// The shift is only recorded; the new size replaces the state's, so later Width() and Height()
// answer it.
void RecordingFrame::Reposition(int32_t dx, int32_t dy, uint32_t width, uint32_t height) {
  state.width = width;
  state.height = height;
  calls.push_back("Reposition " + std::to_string(dx) + " " + std::to_string(dy) + " " +
                  std::to_string(width) + " " + std::to_string(height));
}
void RecordingFrame::ClipToRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                     const Frame_Points& xs, const Frame_Points& ys) {
  calls.push_back("Clip " + Box(x, y, width, height) + Points(xs, ys));
}
void RecordingFrame::ClipOutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                      const Frame_Points& xs, const Frame_Points& ys) {
  calls.push_back("ClipOut " + Box(x, y, width, height) + Points(xs, ys));
}
void RecordingFrame::Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t thickness,
                               LineType line) {
  calls.push_back("Rect " + Box(x, y, width, height) + " " + std::to_string(thickness) + " " +
                  std::to_string(int(line)));
}
void RecordingFrame::Poly(const Frame_Points& xs, const Frame_Points& ys, uint32_t thickness, uint32_t kind) {
  calls.push_back("Poly " + std::to_string(kind) + " " + std::to_string(thickness) + Points(xs, ys));
}
void RecordingFrame::Line(uint32_t x, uint32_t y, uint32_t width, uint32_t height, LineType line,
                          LineSection section) {
  calls.push_back("Line " + Box(x, y, width, height) + " " + std::to_string(int(line)) + " " +
                  std::to_string(int(section)));
}
void RecordingFrame::Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
                           const QString& text) {
  calls.push_back(std::string(html ? "Html " : "Print ") + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(wrapwidth) + " " + std::to_string(centerheight) + " " + text.toStdString());
}
void RecordingFrame::Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap&) {
  calls.push_back("Image " + Box(x, y, width, height));
}
// Saves size, transparency and page offset together; each RestoreState takes back the latest one.
void RecordingFrame::SaveState() {
  saved.push_back(state);
  calls.push_back("Save");
}
// Undoes every Reposition, SetTransparent and RenumberPage made since the matching SaveState.
void RecordingFrame::RestoreState() {
  state = saved.back();
  saved.pop_back();
  calls.push_back("Restore");
}

// The log is held by reference and must outlive the pane; mask chooses which inputs the pane
// accepts.
LogPane::LogPane(std::vector<std::string>& log, std::string name, uint32_t mask)
    : log(log), name(std::move(name)) {
  SetInputEnabled(mask);
}

// The event is logged before answering, so it appears whether ran is true or false.
bool LogPane::ConsumeMouse(const String& key, uint32_t x, uint32_t y) {
  log.push_back(name + " " + key.Q().toStdString() + " " + std::to_string(x) + " " + std::to_string(y));
  return ran;
}

// "tip" tells the second mouse path from the first in the shared log.
bool LogPane::ConsumeMouse2(const String& key, uint32_t x, uint32_t y) {
  log.push_back(name + " tip " + key.Q().toStdString() + " " + std::to_string(x) + " " + std::to_string(y));
  return ran;
}

// Returns a new pane whose widget draws as one recorded line per page drawn.
Pane* MarkPane(const std::string& name, uint32_t pages) {
  Pane* pane = new Pane();
  pane->SetWidget(new MarkWidget(name, pages));
  return pane;
}
