// The drawing trees on a recording frame: the call sequences of panes,
// tables cut at the frame's edge, page slots, scroll offsets, overlays in
// both orders and the image cache; and the mouse route through tables,
// pages, indirections, overlays and nested panes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainterPath>
#include <random>

#include "main/run.h"
#include "objects/conholdr.h"
#include "recframe.h"
#include "render/imagewi.h"
#include "render/indirewi.h"
#include "render/overlawi.h"
#include "render/pagewi.h"
#include "render/scrollwi.h"
#include "render/tablewi.h"
#include "render/textwi.h"
#include "runtime/holderrt.h"
#include "support/guiapp.h"
#include "support/pools.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Fixture for the drawing and mouse tests; each test starts from the frame fixture, with the
// presentation hooks installed after it.
class PanesTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    Run::InstallPresentationHooks();
  }
  // Wraps an event name such as "SINGLE" for ProcessMouse.
  String Key(const char* name) { return String(name); }
  // LogPane instances built with this vector append one entry per event they take, as "name EVENT
  // x y", and the tests compare the entries in order.
  std::vector<std::string> log;
};

// A table of n columns of width w and one row of height h, every cell a
// marked pane.
TableWidget* Table(std::vector<uint32_t> widths, uint32_t height, uint32_t space = 0) {
  // Returned without an owner; the tests hand it to a Pane through SetWidget, which deletes it, as
  // the last test checks.
  auto* table = new TableWidget();
  table->SetColumnCount(uint32_t(widths.size()));
  table->SetRowCount(1);
  table->SetHeight(0, height);
  // Gap between adjacent columns, 0 by default here.
  table->SetColumnSpace(space);
  for (uint32_t c = 0; c < widths.size(); ++c) {
    table->SetWidth(c, widths[c]);
    // MarkPane cell c records "cellc page P WxH" when drawn, which is what the expectations below
    // match.
    table->SetCell(c, 0, MarkPane("cell" + std::to_string(c)));
  }
  return table;
}

TEST_F(PanesTest, APaneFillsOrLetsItsWidgetDraw) {
  // Without content: its own background, or the frame's unless transparent.
  Pane plain;
  RecordingFrame opaque(8, 6);
  plain.Redraw(opaque);
  // An opaque frame with no background set: the whole 8×6 area is filled.
  EXPECT_THAT(opaque.calls, ElementsAre("Rect 0 0 8 6 0 0"));
  RecordingFrame clear(8, 6, true, true);
  plain.Redraw(clear);
  // A transparent frame and no background of its own: nothing is drawn.
  EXPECT_THAT(clear.calls, ElementsAre());
  plain.SetBackground(Color(100, 0, 0));
  plain.Redraw(clear);
  // Its own background is set inside a Save/Restore pair, so the frame's colours come back
  // afterwards.
  EXPECT_THAT(clear.calls, ElementsAre("Save", "Bg 100,0,0", "Rect 0 0 8 6 0 0", "Restore"));

  // With only a font and content: no background, the font restored after.
  Pane styled;
  styled.SetWidget(new TextWidget(false, false));
  styled.SetStyle(Font(std::string_view("12")));
  RecordingFrame frame(8, 6, true, true);
  styled.Redraw(frame);
  // The outer Save/Restore holds the font, and the inner pair is the text widget's clip.
  EXPECT_THAT(frame.calls, ElementsAre("Save", "Style 12", "Save", "Clip 0 0 8 6", "Print 0 0 0 0 ",
                                       "Restore", "Restore"));
}

TEST_F(PanesTest, ATableNarrowerThanItsColumnsCutsTheLastOneShown) {
  Pane pane;
  pane.SetWidget(Table({10, 10, 10, 10}, 5));
  RecordingFrame frame(25, 5);
  // Columns start at 0, 10, 20 and 30 in a frame 25 wide. The third keeps its width of 10 but is
  // clipped to 25 − 20 = 5. The fourth, at 30, lies wholly outside.
  pane.Redraw(frame);
  // The cut column gets its full width, clipped to what shows; the fourth
  // is not visited and no strip is filled at the right.
  EXPECT_THAT(frame.calls,
              ElementsAre("Save", "Reposition 0 0 10 5", "cell0 page 0 10x5", "Restore",   //
                          "Save", "Reposition 10 0 10 5", "cell1 page 0 10x5", "Restore",  //
                          "Save", "Reposition 20 0 10 5", "Clip 0 0 5 5", "cell2 page 0 10x5", "Restore"));
}

TEST_F(PanesTest, TableGapsAndStripsFollowTheLineAndTheFrame) {
  auto* table = Table({4, 4}, 3, 2);
  table->SetRowCount(2);
  table->SetHeight(1, 3);
  table->SetRowSpace(1);
  table->SetLine(LINETYPE_SINGLE);
  Pane pane;
  pane.SetWidget(table);
  RecordingFrame frame(14, 10);
  // Two columns of 4 with a gap of 2 make the table 10 wide, and two rows of 3 with a gap of 1
  // make it 7 high. In a 14×10 frame the strips are x 10..14 over the full height and y 7..10
  // under the table. Row 1, starting at y 4, has no cells, so its two cells are filled, while the
  // gap between them still gets its line.
  pane.Redraw(frame);
  EXPECT_THAT(frame.calls,
              ElementsAre("Save", "Reposition 0 0 4 3", "cell0 page 0 4x3", "Restore",  //
                          "Line 4 0 2 3 1 5", "Line 0 3 4 1 1 2", "Line 4 3 2 1 1 10",  //
                          "Save", "Reposition 6 0 4 3", "cell1 page 0 4x3", "Restore",  //
                          "Line 6 3 4 1 1 2",                                           //
                          "Rect 0 4 4 3 0 0", "Line 4 4 2 3 1 5", "Rect 6 4 4 3 0 0",   // empty cells
                          "Rect 10 0 4 10 0 0", "Rect 0 7 10 3 0 0"));                  // the strips

  // No rows: the whole area, and no mouse event is routed.
  TableWidget empty;
  empty.SetColumnCount(3);
  RecordingFrame blank(7, 5);
  empty.Redraw(blank);
  EXPECT_THAT(blank.calls, ElementsAre("Rect 0 0 7 5 0 0"));
  // -1 means no pane took the event.
  EXPECT_EQ(empty.ProcessMouse(Key("SINGLE"), 1, 1), -1);
}

TEST_F(PanesTest, TableMouseFindsTheCellBetweenTheGaps) {
  auto* table = new TableWidget();
  table->SetColumnCount(3);
  table->SetRowCount(2);
  for (uint32_t c = 0; c < 3; ++c) table->SetWidth(c, 10);
  table->SetHeight(0, 5);
  table->SetHeight(1, 5);
  table->SetColumnSpace(2);
  for (uint32_t c = 0; c < 3; ++c) table->SetCell(c, 0, new LogPane(log, "c" + std::to_string(c)));
  Pane pane;
  pane.SetWidget(table);
  struct Case {
    int32_t x, y;
    int32_t answer;
  };
  // Columns span x 0–9, 12–21 and 24–33, with gaps at 10–11 and 22–23. Row 1 starts at y 5 and has
  // no cells, and y 10 is below both rows. Hits return 1 and log coordinates relative to their
  // cell, so (33, 2) reaches c2 at (9, 2).
  const Case cases[] = {{9, 0, 1},   {10, 0, -1}, {11, 4, -1}, {12, 0, 1},  {33, 2, 1},
                        {34, 2, -1}, {-1, 0, -1}, {0, -1, -1}, {12, 5, -1},  // row 2 has empty cells
                        {2, 10, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), c.x, c.y), c.answer) << c.x << "," << c.y;
  EXPECT_THAT(log, ElementsAre("c0 SINGLE 9 0", "c1 SINGLE 0 0", "c2 SINGLE 9 2"));
}

TEST_F(PanesTest, PageSlotsNumberTheirPanesPagesFromZero) {
  auto* pages = new PageWidget();
  pages->SetPageCount(3);
  pages->SetPage(0, MarkPane("two", 2));
  pages->SetPage(2, MarkPane("last"));
  Pane pane;
  pane.SetWidget(pages);
  // Slot 0's pane has 2 pages, slot 1 none and slot 2 one, and the empty slot still takes a page:
  // 2 + 1 + 1 = 4.
  EXPECT_EQ(pane.PageCount(), 4u);
  std::vector<std::vector<std::string>> drawn;
  for (uint32_t p = 0; p < 4; ++p) {
    RecordingFrame frame(6, 4, false, false, p);
    pane.Redraw(frame);
    drawn.push_back(frame.calls);
  }
  EXPECT_THAT(drawn[0], ElementsAre("two page 0 6x4"));
  EXPECT_THAT(drawn[1], ElementsAre("two page 1 6x4"));
  EXPECT_THAT(drawn[2], ElementsAre("Rect 0 0 6 4 0 0"));  // the empty slot
  // Frame page 3 is slot 2's first page, so it is renumbered by −3 and draws as that pane's page
  // 0.
  EXPECT_THAT(drawn[3], ElementsAre("Save", "Renumber -3", "last page 0 6x4", "Restore"));

  PageWidget none;
  // A page widget with no slots still counts as one page, which draws as an empty fill.
  EXPECT_EQ(none.PageCount(), 1u);
  RecordingFrame frame(6, 4);
  none.Redraw(frame);
  EXPECT_THAT(frame.calls, ElementsAre("Rect 0 0 6 4 0 0"));
  EXPECT_EQ(none.ProcessMouse(Key("SINGLE"), 0, 0), -1);

  // Only the first slot's pane takes the mouse.
  auto* clicks = new PageWidget();
  clicks->SetPageCount(2);
  clicks->SetPage(0, new LogPane(log, "first"));
  clicks->SetPage(1, new LogPane(log, "second"));
  Pane holder;
  holder.SetWidget(clicks);
  // The coordinates pass through unchanged, and the second slot's pane is never asked.
  EXPECT_EQ(holder.ProcessMouse(Key("SINGLE"), 3, 4), 1);
  EXPECT_THAT(log, ElementsAre("first SINGLE 3 4"));
}

TEST_F(PanesTest, AScrollWidgetMovesItsContentByTheOffsets) {
  auto* scroll = new ScrollWidget();
  scroll->SetXOffset(5);
  scroll->SetYOffset(7);
  auto* content = new LogPane(log, "content");
  content->SetWidget(Table({100}, 100));
  scroll->SetContent(content);
  Pane pane;
  pane.SetWidget(scroll);
  // The offsets are added to the click, so (0, 0) reaches the content at (5, 7).
  EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), 0, 0), 1);
  EXPECT_THAT(log, ElementsAre("content SINGLE 5 7"));
  RecordingFrame frame(20, 10);
  pane.Redraw(frame);
  // The content is placed at the negated offsets, with the frame's size grown by them to 20 + 5 by
  // 10 + 7. The table inside is clipped to that 25×17.
  EXPECT_THAT(frame.calls, ElementsAre("Save", "Clip 0 0 20 10", "Reposition -5 -7 25 17", "Save",
                                       "Reposition 0 0 100 100", "Clip 0 0 25 17", "cell0 page 0 100x100",
                                       "Restore", "Restore"));
}

TEST_F(PanesTest, TextWrapsOrIsClipped) {
  String text("a b c");
  TextWidget plain(false, false), wrapped(true, false), centred(true, true);
  for (TextWidget* w : {&plain, &wrapped, &centred}) w->SetContent(text);
  RecordingFrame a(30, 9), b(30, 9), c(30, 9, true, true);
  plain.Redraw(a);
  wrapped.Redraw(b);
  centred.Redraw(c);
  // Plain text clips and fills, then prints with no width. Wrapped text passes the width 30.
  // Centred text also passes the height 9 and, on a transparent frame, is not filled.
  EXPECT_THAT(a.calls,
              ElementsAre("Save", "Clip 0 0 30 9", "Rect 0 0 30 9 0 0", "Print 0 0 0 0 a b c", "Restore"));
  EXPECT_THAT(b.calls, ElementsAre("Rect 0 0 30 9 0 0", "Print 0 0 30 0 a b c"));
  EXPECT_THAT(c.calls, ElementsAre("Print 0 0 30 9 a b c"));
  // A NUL makes it a tagged string: its element is the HTML.
  TextWidget html(false, false);
  // The part before the NUL is the tag and the rest is its body, 6 bytes in all, giving
  // <b>bold</b>.
  html.SetContent(String("b\0bold", 6));
  EXPECT_TRUE(html.IsHtml());
  EXPECT_EQ(html.Content().toStdString(), "<b>bold</b>\n");
  EXPECT_EQ(html.ProcessMouse(Key("SINGLE"), 0, 0), -1);
}

TEST_F(PanesTest, ATaggedTextReadsEverySectionOfItsImagesOnce) {
  // Static so that the lambdas below, which capture nothing, can reach them.
  static std::vector<std::string> reads;
  static HolderRunTime_Base* naturals = nullptr;
  ConstantHolder holder;
  naturals = holder.RunTime().Get();
  reads.clear();
  Run_Calls calls;
  calls.imagesectioncount = [](const String& url) {
    reads.push_back("count " + url.Q().toStdString());
    // "a.png" has two sections, the others none yet.
    return url == String("a.png") ? naturals->CreateNatural(2) : Recno_Ref();
  };
  calls.imagesectioncontent = [](const String& url, Natural section) {
    reads.push_back("section " + url.Q().toStdString() + " " + std::to_string(section));
    return Recno_Ref();
  };
  Run::InstallCalls(calls);
  // sizeof html - 1 drops the terminating NUL but keeps the embedded one; both quote styles of src
  // are used.
  const char html[] = "p\0<img src=\"a.png\"> and <img src='b'>";
  TextWidget text(false, false);
  text.SetContent(String(html, sizeof html - 1));
  // The calls are removed right after SetContent, so every read must happen inside it; each of
  // a.png's sections 1 and 2 is read once.
  Run::InstallCalls(Run_Calls());
  EXPECT_THAT(reads, ElementsAre("count a.png", "section a.png 1", "section a.png 2", "count b"));
  // Plain text names no images.
  reads.clear();
  Run::InstallCalls(calls);
  // Without a NUL the text is plain, so its <img> is not looked at.
  text.SetContent(String("<img src=\"c\">"));
  Run::InstallCalls(Run_Calls());
  EXPECT_THAT(reads, ElementsAre());
  delete holder.RunTime().Get();
}

// Two overlapping overlays, each with a marked pane; the second is on top.
OverlayWidget* TwoOverlays() {
  auto* overlays = new OverlayWidget();
  overlays->SetOverlayCount(2);
  // Overlay 0 covers 0..6 and overlay 1 covers 4..10, so they overlap in the square 4..6.
  const uint32_t geometry[2][4] = {{0, 0, 6, 6}, {4, 4, 6, 6}};
  for (uint32_t o = 0; o < 2; ++o) {
    overlays->SetXPos(o, geometry[o][0]);
    overlays->SetYPos(o, geometry[o][1]);
    overlays->SetWidth(o, geometry[o][2]);
    overlays->SetHeight(o, geometry[o][3]);
    overlays->SetOverlay(o, MarkPane("ov" + std::to_string(o)));
  }
  return overlays;
}

TEST_F(PanesTest, OverlaysDrawInPainterOrderOrCutEachOther) {
  Pane pane;
  pane.SetWidget(TwoOverlays());
  // Live and without outlines: the top one first, each cut out, the
  // background last.
  RecordingFrame live(20, 20);
  pane.Redraw(live);
  // After each overlay is drawn, its rectangle is clipped out, so the overlays below it and the
  // background never paint over it.
  EXPECT_THAT(live.calls, ElementsAre("Save",                                                     //
                                      "Save", "Reposition 4 4 6 6", "ov1 page 0 6x6", "Restore",  //
                                      "ClipOut 4 4 6 6",                                          //
                                      "Save", "Reposition 0 0 6 6", "ov0 page 0 6x6", "Restore",  //
                                      "ClipOut 0 0 6 6", "Rect 0 0 20 20 0 0", "Restore"));
  // Printing: the background first, then bottom to top.
  RecordingFrame print(20, 20, false);
  pane.Redraw(print);
  EXPECT_THAT(print.calls, ElementsAre("Rect 0 0 20 20 0 0",                                       //
                                       "Save", "Reposition 0 0 6 6", "ov0 page 0 6x6", "Restore",  //
                                       "Save", "Reposition 4 4 6 6", "ov1 page 0 6x6", "Restore"));
  // A click in the overlap reaches the upper one, relative to it.
  auto* clicks = new OverlayWidget();
  clicks->SetOverlayCount(2);
  for (uint32_t o = 0; o < 2; ++o) {
    clicks->SetXPos(o, o * 4);
    clicks->SetYPos(o, o * 4);
    clicks->SetWidth(o, 6);
    clicks->SetHeight(o, 6);
    clicks->SetOverlay(o, new LogPane(log, "ov" + std::to_string(o)));
  }
  Pane holder;
  holder.SetWidget(clicks);
  // (5, 5) lies in both overlays, and the upper one takes it at (5 − 4, 5 − 4) = (1, 1). (1, 1)
  // lies only in overlay 0, and (11, 1) lies in neither.
  EXPECT_EQ(holder.ProcessMouse(Key("SINGLE"), 5, 5), 1);
  EXPECT_EQ(holder.ProcessMouse(Key("SINGLE"), 1, 1), 1);
  EXPECT_EQ(holder.ProcessMouse(Key("SINGLE"), 11, 1), -1);
  EXPECT_THAT(log, ElementsAre("ov1 SINGLE 1 1", "ov0 SINGLE 1 1"));
}

TEST_F(PanesTest, AnOverlayPastTheEdgeIsNeitherDrawnNorCutOut) {
  auto* overlays = TwoOverlays();
  // An overlay starting at x 20 lies wholly outside a frame 20 wide.
  overlays->SetXPos(1, 20);  // the frame's width
  Pane pane;
  pane.SetWidget(overlays);
  RecordingFrame live(20, 20);
  pane.Redraw(live);
  EXPECT_THAT(live.calls, ElementsAre("Save", "Save", "Reposition 0 0 6 6", "ov0 page 0 6x6", "Restore",
                                      "ClipOut 0 0 6 6", "Rect 0 0 20 20 0 0", "Restore"));
}

TEST_F(PanesTest, AnOutlinedOverlayShowsOnlyItsOutlineInItsPanesColours) {
  auto* overlays = new OverlayWidget();
  overlays->SetOverlayCount(2);
  overlays->SetWidth(0, 10);
  overlays->SetHeight(0, 8);
  overlays->SetXPos(0, 2);
  overlays->SetThickness(0, 3);
  auto* inner = new Pane();
  inner->SetForeground(Color(0, 0, 100));
  inner->SetBackground(Color(0, 100, 0));
  auto* text = new TextWidget(false, false);
  text->SetContent(String("hidden"));
  inner->SetWidget(text);
  overlays->SetOverlay(0, inner);
  // A shaped one, outlined: its points after the reposition, unmoved.
  overlays->SetWidth(1, 30);
  overlays->SetHeight(1, 30);
  overlays->SetXPos(1, 15);
  overlays->SetThickness(1, 1);
  overlays->SetOverlayType(1, 4);
  overlays->SetPointCount(1, 2);
  overlays->SetXPos2(1, 1, 10);
  overlays->SetYPos2(1, 1, 10);
  overlays->SetOverlay(1, new Pane());
  Pane pane;
  pane.SetWidget(overlays);
  RecordingFrame live(40, 20);
  pane.Redraw(live);
  // With an outlined overlay present, the background comes first even on a live frame. Overlay 0
  // draws only an outline of 10 − 3 = 7 by 8 − 3 = 5 in its pane's colours, and its text is not
  // drawn. The shaped overlay 1 is clipped to the 40 − 15 = 25 columns left in the frame.
  EXPECT_THAT(live.calls, ElementsAre("Rect 0 0 40 20 0 0",  //
                                      "Save", "Reposition 2 0 10 8", "Fg 0,0,100", "Bg 0,100,0",
                                      "Rect 0 0 7 5 3 2", "Restore",  //
                                      "Save", "Clip 15 0 25 20", "Reposition 15 0 30 30",
                                      "Poly 4 1 0,0 10,10", "Restore"));
  // The outline's size stops at 0.
  overlays->SetThickness(0, 50);
  RecordingFrame again(40, 20);
  pane.Redraw(again);
  // Entry 5 follows Rect, Save, Reposition, Fg and Bg. Both 10 − 50 and 8 − 50 would be negative,
  // so the size stops at 0.
  EXPECT_EQ(again.calls[5], "Rect 0 0 0 0 50 2");
}

TEST_F(PanesTest, AShapedOverlayIsClippedAndCutOutAtItsOwnPlace) {
  auto* overlays = new OverlayWidget();
  overlays->SetOverlayCount(1);
  overlays->SetXPos(0, 10);
  overlays->SetYPos(0, 20);
  overlays->SetWidth(0, 8);
  overlays->SetHeight(0, 8);
  overlays->SetPointCount(0, 3);
  const uint32_t xs[] = {0, 8, 0}, ys[] = {0, 0, 8};
  for (uint32_t p = 0; p < 3; ++p) {
    overlays->SetXPos2(0, p, xs[p]);
    overlays->SetYPos2(0, p, ys[p]);
  }
  Pane pane;
  pane.SetWidget(overlays);
  RecordingFrame live(40, 40);
  // The triangle's points 0,0 8,0 0,8 are shifted by the overlay's position (10, 20) for both the
  // clip and the cut-out.
  pane.Redraw(live);
  // Without a pane: the shaped background; the points moved to the overlay.
  EXPECT_THAT(live.calls,
              ElementsAre("Save", "Save", "Clip 10 20 8 8 10,20 18,20 10,28", "Rect 10 20 8 8 0 0", "Restore",
                          "ClipOut 10 20 8 8 10,20 18,20 10,28", "Rect 0 0 40 40 0 0", "Restore"));
}

// Hit tests of shaped overlays against the same shapes built with Qt's own
// path operations.
TEST_F(PanesTest, ShapedOverlaysTakeClicksInsideTheirShapesOnly) {
  struct Shape {
    uint32_t type;
    std::vector<uint32_t> xs, ys;
    QPainterPath path;  // in overlay coordinates
  };
  std::vector<Shape> shapes;
  {
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({QPointF(0, 0), QPointF(40, 5), QPointF(10, 38)}));
    triangle.closeSubpath();
    // Type 1 takes the polygon's points as they are.
    shapes.push_back({1, {0, 40, 10}, {0, 5, 38}, triangle});
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(2, 3, 36, 30));
    // Type 4 takes a corner and a size: (2, 3) and (36, 30) match QRectF(2, 3, 36, 30).
    shapes.push_back({4, {2, 36}, {3, 30}, ellipse});
    QPainterPath pie;  // a quarter from 3 o'clock up to 12
    pie.moveTo(20, 20);
    pie.arcTo(QRectF(0, 0, 40, 40), 0, 90);
    pie.closeSubpath();
    // Type 3's third point holds the start angle and the span in sixteenths of a degree, Qt's unit
    // for arcs: 0 and 90 × 16.
    shapes.push_back({3, {0, 40, 0}, {0, 40, 90 * 16}, pie});
    QPainterPath outer, inner;  // a half ring, the lower half
    outer.moveTo(20, 20);
    outer.arcTo(QRectF(0, 0, 40, 40), 180, 180);
    outer.closeSubpath();
    inner.addEllipse(QRectF(10, 10, 20, 20));
    // Type 6 spans 180 × 16 from 180 × 16, the lower half. Its ring is compared with the outer
    // half-pie minus a circle of diameter 20 in the middle.
    shapes.push_back({6, {0, 40, 180 * 16, 20}, {0, 40, 180 * 16, 20}, outer.subtracted(inner)});
  }
  // A fixed seed keeps the 2000 sample points the same on every run.
  std::mt19937 random(46);
  for (const Shape& s : shapes) {
    auto* overlays = new OverlayWidget();
    overlays->SetOverlayCount(1);
    overlays->SetXPos(0, 100);
    overlays->SetYPos(0, 50);
    // The overlay is 41 wide and high, so sample coordinates 0..40 all fall inside it.
    overlays->SetWidth(0, 41);
    overlays->SetHeight(0, 41);
    overlays->SetOverlayType(0, s.type);
    overlays->SetPointCount(0, uint32_t(s.xs.size()));
    for (uint32_t p = 0; p < s.xs.size(); ++p) {
      overlays->SetXPos2(0, p, s.xs[p]);
      overlays->SetYPos2(0, p, s.ys[p]);
    }
    overlays->SetOverlay(0, new LogPane(log, "shape"));
    Pane pane;
    pane.SetWidget(overlays);
    int inside = 0;
    for (int i = 0; i < 2000; ++i) {
      int x = int(random() % 41), y = int(random() % 41);
      bool expected = s.path.contains(QPointF(x, y));
      // Points on the boundary may go either way.
      bool boundary = s.path.contains(QPointF(x - 0.5, y)) != s.path.contains(QPointF(x + 0.5, y)) ||
                      s.path.contains(QPointF(x, y - 0.5)) != s.path.contains(QPointF(x, y + 0.5));
      if (boundary) continue;
      inside += expected;
      // The overlay sits at (100, 50), so that offset is added to the overlay-relative sample
      // point.
      EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), 100 + x, 50 + y), expected ? 1 : -1)
          << "kind " << s.type << " at " << x << "," << y;
    }
    // Makes sure enough samples land inside each shape for the positive case to be tested.
    EXPECT_GT(inside, 200) << "kind " << s.type;
  }
}

TEST_F(PanesTest, OverlayHitsOfLinesNullPanesAndLongPolygons) {
  auto* overlays = new OverlayWidget();
  overlays->SetOverlayCount(4);
  for (uint32_t o = 0; o < 4; ++o) {
    overlays->SetWidth(o, 2000);
    overlays->SetHeight(o, 2000);
    overlays->SetOverlay(o, new LogPane(log, "ov" + std::to_string(o)));
  }
  // 0: a polygon of 1200 points, the first 999 of them a triangle.
  overlays->SetPointCount(0, 1200);
  for (uint32_t p = 0; p < 1200; ++p) {
    bool first = p < 999;
    // p % 3 cycles through (0, 0), (100, 0) and (0, 100), so the first 999 points repeat one
    // triangle 333 times.
    overlays->SetXPos2(0, p, first ? (p % 3 == 1 ? 100 : 0) : 1900);
    overlays->SetYPos2(0, p, first ? (p % 3 == 2 ? 100 : 0) : 1900);
  }
  // 1: a polyline with points never takes a click.
  overlays->SetOverlayType(1, 2);
  overlays->SetPointCount(1, 2);
  overlays->SetXPos2(1, 1, 2000);
  overlays->SetYPos2(1, 1, 2000);
  // 2: a rectangle over x 1000 and more, without a pane: it absorbs.
  overlays->SetXPos(2, 1000);
  overlays->SetOverlay(2, nullptr);
  // 3: a polyline without points is a rectangle, over y 1500 and more.
  overlays->SetOverlayType(3, 2);
  overlays->SetYPos(3, 1500);
  Pane pane;
  pane.SetWidget(overlays);
  // Overlay 1 covers (10, 10), but a polyline with points never takes a click, so the triangle of
  // overlay 0 answers.
  EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), 10, 10), 1);     // the triangle
  EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), 500, 500), -1);  // only the points past 999 reach it
  EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), 1200, 10), -1);  // absorbed
  // Overlay 3 starts at y 1500, so the click reaches it at (30, 100).
  EXPECT_EQ(pane.ProcessMouse(Key("SINGLE"), 30, 1600), 1);   // the point-less polyline
  EXPECT_THAT(log, ElementsAre("ov0 SINGLE 10 10", "ov3 SINGLE 30 100"));
}

TEST_F(PanesTest, TheInnermostPaneThatAsksTakesTheEvent) {
  auto* inner = new LogPane(log, "inner");
  auto* indirect = new IndirectWidget();
  indirect->SetColumnSpace(5);
  indirect->SetRowSpace(3);
  indirect->SetContent(inner);
  LogPane outer(log, "outer");
  outer.SetWidget(indirect);
  // The margins are 5 and 3, so (5, 3) is the sub-pane's origin.
  EXPECT_EQ(outer.ProcessMouse(Key("SINGLE"), 5, 3), 1);   // the sub-pane at (0, 0)
  EXPECT_EQ(outer.ProcessMouse(Key("SINGLE"), 4, 10), 1);  // in the margin: the outer pane
  // The tooltip goes to the inner pane at (9 − 5, 9 − 3) = (4, 6).
  EXPECT_EQ(outer.ProcessMouse2(Key("TOOLTIP"), 9, 9), 1);
  // A pane that does not ask lets its parent take it; one that waits
  // answers 0 up the chain.
  inner->SetInputEnabled(Pane::SECONDARY);
  inner->ran = false;
  EXPECT_EQ(outer.ProcessMouse(Key("SINGLE"), 6, 4), 1);
  EXPECT_EQ(outer.ProcessMouse2(Key("TOOLTIP"), 6, 4), 0);
  EXPECT_THAT(log, ElementsAre("inner SINGLE 0 0", "outer SINGLE 4 10", "inner tip TOOLTIP 4 6",
                               "outer SINGLE 6 4", "inner tip TOOLTIP 1 1"));
  EXPECT_EQ(outer.ProcessMouse(Key("SINGLE"), -1, 4), -1);
}

TEST_F(PanesTest, AnIndirectWidgetTooSmallForItsMarginsDrawsOnlyThem) {
  auto* indirect = new IndirectWidget();
  indirect->SetColumnSpace(5);
  indirect->SetRowSpace(3);
  indirect->SetLine(LINETYPE_SOLID);
  indirect->SetContent(MarkPane("inner"));
  Pane pane;
  pane.SetWidget(indirect);
  RecordingFrame narrow(8, 100);
  // A frame 8 wide cannot hold two margins of 5. It is split 4 and 4, with rows of 3, 94 and 3,
  // and the content is not drawn.
  pane.Redraw(narrow);
  EXPECT_THAT(narrow.calls, ElementsAre("Line 0 0 4 3 2 6", "Line 4 0 4 3 2 7", "Line 0 3 4 94 2 3",
                                        "Line 4 3 4 94 2 4", "Line 0 97 4 3 2 8", "Line 4 97 4 3 2 9"));
  RecordingFrame wide(20, 10);
  pane.Redraw(wide);
  // At 20×10 the margins leave 10×4 for the content at (5, 3), with eight line pieces around it.
  EXPECT_THAT(wide.calls,
              ElementsAre("Line 0 0 5 3 2 6", "Line 5 0 10 3 2 0", "Line 15 0 5 3 2 7", "Line 0 3 5 4 2 3",
                          "Line 15 3 5 4 2 4", "Line 0 7 5 3 2 8", "Line 5 7 10 3 2 1", "Line 15 7 5 3 2 9",
                          "Save", "Reposition 5 3 10 4", "inner page 0 10x4", "Restore"));
  indirect->SetLine(LINETYPE_SINGLE);
  RecordingFrame single(20, 10);
  pane.Redraw(single);
  // A single line fills the area and draws one rectangle in place of the pieces.
  EXPECT_THAT(single.calls, ElementsAre("Rect 0 0 20 10 0 0", "Rect 2 1 15 7 0 1", "Save",
                                        "Reposition 5 3 10 4", "inner page 0 10x4", "Restore"));
}

TEST_F(PanesTest, AnImageIsDecodedOncePerDrawnSize) {
  // The app is started before any image is encoded or decoded.
  GuiApp_Start();
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // A 4×4 red image, encoded as PNG in memory, supplies the widget's file bytes.
  picture.save(&buffer, "PNG");
  ImageWidget image;
  image.SetFile(png.constData(), size_t(png.size()));
  // Renders is a class-wide running count, so only the difference from before is checked.
  uint64_t before = ImageWidget::Renders();
  RecordingFrame frame(10, 10);
  image.Redraw(frame);
  image.Redraw(frame);
  EXPECT_EQ(ImageWidget::Renders() - before, 1u);
  RecordingFrame other(20, 10);
  // A new size, 20×10, needs a second decode.
  image.Redraw(other);
  EXPECT_EQ(ImageWidget::Renders() - before, 2u);
  EXPECT_THAT(frame.calls, ElementsAre("Image 0 0 10 10", "Image 0 0 10 10"));
  EXPECT_EQ(image.ProcessMouse(Key("SINGLE"), 1, 1), -1);
  // Nothing on a frame without size.
  Frame_Dummy dummy;
  // A frame without size draws nothing and decodes nothing.
  image.Redraw(dummy);
  EXPECT_EQ(ImageWidget::Renders() - before, 2u);
}

TEST_F(PanesTest, AFileIconIsLookedUpUnderTheNamesLastComponentOnly) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Only the part after the last separator counts. A name ending in a separator, or . and ..,
  // gives nothing.
  const Case cases[] = {{"report.pdf", "report.pdf"},
                        {"../../etc/x.txt", "x.txt"},
                        {"a/b/", ""},
                        {"..", ""},
                        {".", ""},
                        {"", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(ImageWidget_FileName(QString::fromUtf8(c.name)).toStdString(), c.file) << c.name;
  // A name with an embedded NUL also gives nothing.
  EXPECT_EQ(ImageWidget_FileName(QString::fromUtf8("a\0b", 3)).toStdString(), "");
}

TEST_F(PanesTest, SettersReplaceAndDeleteWhatTheyHeld) {
  // The test counts on pane and widget allocations coming from the FRAME_TREESLOT pool, so an
  // equal current count after the scope means every one of them was freed.
  FastMemory_Statistics before = FastMemory<0>::Statistics(FRAME_TREESLOT);
  {
    Pane root;
    auto* table = new TableWidget();
    root.SetWidget(table);
    table->SetColumnCount(3);
    table->SetRowCount(3);
    table->SetCell(1, 1, new Pane());
    // Setting cell (1, 1) a second time must delete the pane it replaces.
    table->SetCell(1, 1, new Pane());
    table->SetCell(2, 2, new Pane());
    table->SetColumnCount(2);  // deletes column 2's panes
    auto* pages = new PageWidget();
    pages->SetPageCount(2);
    pages->SetPage(1, new Pane());
    // Shrinking to one page deletes slot 1's pane.
    pages->SetPageCount(1);
    table->SetCell(0, 0, new Pane());
    root.SetWidget(pages);  // deletes the table and its cells
  }
  EXPECT_EQ(FastMemory<0>::Statistics(FRAME_TREESLOT).current, before.current);
}

}  // namespace
