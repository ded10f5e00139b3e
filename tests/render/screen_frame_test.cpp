// The printer frame on a raster image: chosen pixels of line sections, grid
// joins, the six shapes and text; the clip rectangle that skips text; and
// the pages of a job with a chosen range, an aborted printer and a refused
// page break. Every picture is saved in the test's folder.
#include "render/screen_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "platform/system.h"
#include "render/overlawi.h"
#include "render/pagewi.h"
#include "render/pane.h"
#include "render/screen.h"
#include "render/tablewi.h"
#include "render/textwi.h"
#include "support/guiapp.h"
#include "support/pdftools.h"
#include "support/pools.h"

namespace {

using testing::HasSubstr;

// A job over nothing: the range and the printer's answers the test sets.
class TestJob : public Screen_FrameJob {
 public:
  bool Active() override { return active; }
  uint32_t FromPage() override { return from; }
  uint32_t ToPage() override { return to; }
  bool NewPage() override {
    ++breaks;
    return accepts;
  }
  bool active = true, accepts = true;
  uint32_t from = 0, to = 0, breaks = 0;
};

const QRgb WHITE = qRgb(255, 255, 255), BLACK = qRgb(0, 0, 0), RED = qRgb(255, 0, 0), BLUE = qRgb(0, 0, 255);

class ScreenFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
  }
  // A white picture of w x h with a frame over it.
  void Start(int w, int h) {
    image = QImage(w, h, QImage::Format_RGB32);
    image.fill(WHITE);
    painter = std::make_unique<QPainter>(&image);
    frame = std::make_unique<Screen_Frame>(*painter, job);
  }
  // Ends the drawing and saves the picture.
  void Finish(const char* name) {
    frame.reset();
    painter.reset();
    image.save(QString::fromStdString(PathOf(std::string(name) + ".png")));
  }
  // The pixels of the picture that are not white, as "x,y" in row order.
  std::vector<std::string> Marked() const {
    std::vector<std::string> marked;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != WHITE) marked.push_back(std::to_string(x) + "," + std::to_string(y));
    return marked;
  }

  TestJob job;
  QImage image;
  std::unique_ptr<QPainter> painter;
  std::unique_ptr<Screen_Frame> frame;
};

TEST_F(ScreenFrameTest, TheFrameStartsTransparentOnItsFirstPage) {
  Start(30, 20);
  EXPECT_TRUE(frame->Transparent());
  EXPECT_FALSE(frame->Interactive());
  EXPECT_EQ(frame->Width(), 30u);
  EXPECT_EQ(frame->Height(), 20u);
  EXPECT_EQ(frame->Page(), 0u);
  EXPECT_EQ(job.page, 1u);
  EXPECT_TRUE(job.incomplete);
  EXPECT_EQ(job.breaks, 0u);
  frame->RenumberPage(-1);
  frame->SaveState();
  frame->RenumberPage(5);
  EXPECT_EQ(frame->Page(), 4u);
  frame->RestoreState();
  EXPECT_EQ(frame->Page(), uint32_t(-1));
  Finish("start");
  EXPECT_TRUE(Marked().empty());
}

TEST_F(ScreenFrameTest, LineSectionsDrawTheirPixels) {
  struct Case {
    uint32_t w, h;
    Frame::LineSection section;
    std::vector<std::string> pixels;
  };
  const Case cases[] = {
      {1, 1, Frame::TOPRIGHT, {"0,0"}},     // only the lower half of the vertical
      {1, 1, Frame::BOTTOMRIGHT, {"0,0"}},  // the corner of a box is drawn
      {4, 1, Frame::LEFT, {"1,0"}},         // (4 - 1) / 2
      {4, 1, Frame::RIGHT, {"2,0"}},        // 4 / 2
      {3, 3, Frame::TOPLEFT, {"1,1", "2,1", "1,2"}},
      {3, 3, Frame::BOTTOMRIGHT, {"1,0", "0,1", "1,1"}},
      {3, 2, Frame::BOTTOM, {"0,1", "1,1", "2,1"}},
      {3, 2, Frame::TOP, {"0,0", "1,0", "2,0"}},
  };
  for (const Case& c : cases) {
    Start(int(c.w), int(c.h));
    frame->SetForeground(Color(0, 0, 0));
    frame->Line(0, 0, c.w, c.h, LINETYPE_SINGLE, c.section);
    Finish(("section" + std::to_string(int(c.section))).c_str());
    EXPECT_EQ(Marked(), c.pixels) << "section " << c.section << " in " << c.w << "x" << c.h;
  }
}

TEST_F(ScreenFrameTest, ABoxOfSectionsJoinsWithoutGaps) {
  const Frame::LineSection grid[3][3] = {{Frame::TOPLEFT, Frame::TOP, Frame::TOPRIGHT},
                                         {Frame::LEFT, Frame::CROSSING, Frame::RIGHT},
                                         {Frame::BOTTOMLEFT, Frame::BOTTOM, Frame::BOTTOMRIGHT}};
  Start(15, 15);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) frame->Line(c * 5, r * 5, 5, 5, LINETYPE_SINGLE, grid[r][c]);
  Finish("grid");
  // A closed box at rows and columns 2 and 12 (its bottom-right corner
  // included) and a cross in the middle cell; nothing else.
  std::vector<std::string> expected;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      bool box = ((y == 2 || y == 12) && x >= 2 && x <= 12) || ((x == 2 || x == 12) && y >= 2 && y <= 12);
      bool cross = (y == 7 && x >= 5 && x <= 9) || (x == 7 && y >= 5 && y <= 9);
      if (box || cross) expected.push_back(std::to_string(x) + "," + std::to_string(y));
    }
  EXPECT_EQ(Marked(), expected);
}

TEST_F(ScreenFrameTest, ATableGridJoinsWithoutGaps) {
  auto* table = new TableWidget();
  table->SetColumnCount(3);
  table->SetRowCount(3);
  for (uint32_t i = 0; i < 3; ++i) {
    table->SetWidth(i, 4);
    table->SetHeight(i, 4);
  }
  table->SetColumnSpace(1);
  table->SetRowSpace(1);
  table->SetLine(LINETYPE_SINGLE);
  Pane root;
  root.SetWidget(table);
  Start(16, 16);
  root.Redraw(*frame);
  Finish("table");
  // The gaps' lines at 4 and 9 cross the whole grid (0 to 13); the empty
  // cells of the transparent frame stay blank.
  std::vector<std::string> expected;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (((x == 4 || x == 9) && y < 14) || ((y == 4 || y == 9) && x < 14))
        expected.push_back(std::to_string(x) + "," + std::to_string(y));
  EXPECT_EQ(Marked(), expected);
}

TEST_F(ScreenFrameTest, SolidLinesFillTheBoxAndNoLineLeavesItAlone) {
  Start(10, 10);
  frame->SetForeground(Color(100, 0, 0));
  frame->Line(2, 2, 3, 4, LINETYPE_SOLID, Frame::TOPLEFT);
  frame->Line(6, 6, 3, 3, LINETYPE_NONE, Frame::CROSSING);
  Finish("solid");
  std::vector<std::string> marked = Marked();
  EXPECT_EQ(marked.size(), 12u);
  EXPECT_EQ(image.pixel(2, 2), RED);
  EXPECT_EQ(image.pixel(4, 5), RED);
  EXPECT_EQ(image.pixel(7, 7), WHITE);
}

TEST_F(ScreenFrameTest, TheSixShapes) {
  Start(200, 60);
  frame->SetForeground(Color(100, 0, 0));
  frame->SetBackground(Color(0, 0, 100));
  auto points = [](std::initializer_list<uint32_t> values) { return Frame_Points(values); };
  frame->Poly(points({0, 30, 0}), points({0, 0, 30}), 0, 1);                   // a filled triangle
  frame->Poly(points({35, 60}), points({10, 10}), 1, 2);                       // a line
  frame->Poly(points({70, 30, 0}), points({0, 30, 90 * 16}), 0, 3);            // a quarter pie, upper right
  frame->Poly(points({105, 30}), points({0, 30}), 0, 4);                       // an ellipse
  frame->Poly(points({140, 30, 0}), points({0, 30, 180 * 16}), 1, 5);          // the upper half of an arc
  frame->Poly(points({170, 30, 0, 10}), points({0, 30, 360 * 16, 10}), 0, 6);  // a whole ring
  frame->Poly(points({0, 30}), points({40, 20}), 0, 3);                        // too few entries
  frame->Poly(points({40, 20, 0}), points({40, 20, 90}), 0, 6);
  frame->Poly(points({80, 20, 0}), points({40, 20, 90}), 0, 7);  // no such kind
  Finish("shapes");
  EXPECT_EQ(image.pixel(5, 5), BLUE);
  EXPECT_EQ(image.pixel(25, 25), WHITE);
  EXPECT_EQ(image.pixel(47, 10), RED);
  EXPECT_EQ(image.pixel(47, 12), WHITE);
  EXPECT_EQ(image.pixel(92, 8), BLUE);   // inside the quarter
  EXPECT_EQ(image.pixel(78, 8), WHITE);  // the quarter beside it
  EXPECT_EQ(image.pixel(120, 15), BLUE);
  EXPECT_EQ(image.pixel(106, 2), WHITE);  // outside the ellipse, inside its box
  EXPECT_EQ(image.pixel(155, 0), RED);    // the top of the arc
  EXPECT_EQ(image.pixel(155, 15), WHITE);
  EXPECT_EQ(image.pixel(172, 15), BLUE);   // the ring
  EXPECT_EQ(image.pixel(185, 15), WHITE);  // its hole
  for (int x = 0; x < 200; ++x)
    for (int y = 40; y < 60; ++y) ASSERT_EQ(image.pixel(x, y), WHITE) << x << "," << y;
}

TEST_F(ScreenFrameTest, PlainTextSitsOnItsBaselineAndStartsInsideTheClipRectangle) {
  Start(200, 80);
  frame->SetStyle(Font(std::string_view("SS20")));
  frame->Print(false, 10, 5, 0, 0, QString("HH"));
  QFontMetrics metrics(painter->font(), painter->device());
  int baseline = 5 + metrics.leading() + metrics.ascent();
  // Below the narrowed clip rectangle nothing is drawn.
  frame->ClipToRectangle(0, 0, 200, 50);
  frame->Print(false, 100, 50, 0, 0, QString("HH"));
  frame->Print(false, 100, 30, 0, 0, QString("HH"));
  Finish("text");
  int lowest = -1, leftmost = 200;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        lowest = std::max(lowest, y);
        leftmost = std::min(leftmost, x);
      }
  EXPECT_EQ(lowest, baseline - 1) << "the letters stand on the baseline";
  EXPECT_GE(leftmost, 10);
  EXPECT_LE(leftmost, 13);
  bool below = false, at = false;
  for (int x = 100; x < 200; ++x) {
    for (int y = 50; y < 80; ++y) below = below || image.pixel(x, y) != WHITE;
    for (int y = 0; y < 50; ++y) at = at || image.pixel(x, y) != WHITE;
  }
  EXPECT_FALSE(below);
  EXPECT_TRUE(at) << "the text starting just inside is drawn (and clipped)";
}

TEST_F(ScreenFrameTest, RectanglesImagesAndClipsMoveWithTheOrigin) {
  Start(40, 40);
  frame->SetTransparent(false);
  frame->SetBackground(Color(0, 0, 100));
  frame->Reposition(10, 10, 20, 20);
  frame->SaveState();
  frame->ClipOutRectangle(0, 0, 5, 5);
  frame->Rectangle(0, 0, 20, 20, 0, LINETYPE_NONE);
  frame->RestoreState();
  frame->SetForeground(Color(100, 0, 0));
  frame->Rectangle(25, 25, 5, 5, 0, LINETYPE_SINGLE);
  QPixmap pixmap(2, 2);
  pixmap.fill(Qt::black);
  frame->Image(15, 0, 4, 4, pixmap);
  Finish("rectangles");
  EXPECT_EQ(image.pixel(9, 9), WHITE);
  EXPECT_EQ(image.pixel(12, 12), WHITE);  // cut out
  EXPECT_EQ(image.pixel(16, 16), BLUE);
  EXPECT_EQ(image.pixel(29, 29), BLUE);
  EXPECT_EQ(image.pixel(30, 30), WHITE);
  EXPECT_EQ(image.pixel(35, 35), RED);  // the outline's corner
  EXPECT_EQ(image.pixel(37, 37), BLUE);
  EXPECT_EQ(image.pixel(26, 11), BLACK);
}

// The printer frame as a live one: overlays then take the clip-out order.
class LiveFrame : public Screen_Frame {
 public:
  using Screen_Frame::Screen_Frame;
  bool Interactive() override { return true; }
};

TEST_F(ScreenFrameTest, TheUpperOverlayShowsInTheOverlapInBothOrders) {
  for (bool live : {false, true}) {
    image = QImage(30, 30, QImage::Format_RGB32);
    image.fill(WHITE);
    QPainter painter(&image);
    std::unique_ptr<Screen_Frame> drawn(live ? new LiveFrame(painter, job) : new Screen_Frame(painter, job));
    drawn->SetTransparent(false);
    drawn->SetBackground(Color(0, 0, 0));
    auto* overlays = new OverlayWidget();
    overlays->SetOverlayCount(2);
    const Color colours[2] = {Color(100, 0, 0), Color(0, 0, 100)};
    for (uint32_t o = 0; o < 2; ++o) {
      overlays->SetXPos(o, 5 + o * 10);
      overlays->SetYPos(o, 5 + o * 10);
      overlays->SetWidth(o, 15);
      overlays->SetHeight(o, 15);
      auto* pane = new Pane();
      pane->SetBackground(colours[o]);
      overlays->SetOverlay(o, pane);
    }
    Pane root;
    root.SetWidget(overlays);
    root.Redraw(*drawn);
    drawn.reset();
    painter.end();
    image.save(QString::fromStdString(PathOf(live ? "live.png" : "printed.png")));
    EXPECT_EQ(image.pixel(17, 17), BLUE) << (live ? "live" : "printed");  // the overlap
    EXPECT_EQ(image.pixel(7, 7), RED);
    EXPECT_EQ(image.pixel(27, 27), BLUE);
    EXPECT_EQ(image.pixel(2, 28), BLACK);  // the background
  }
}

TEST_F(ScreenFrameTest, APageRangeHidesPagesAndBreaksOnlyBetweenShownOnes) {
  job.from = 2;
  job.to = 3;
  Start(10, 10);
  std::vector<bool> hidden = {frame->PageHidden()};
  for (int i = 0; i < 3; ++i) {
    frame->NextPage();
    hidden.push_back(frame->PageHidden());
  }
  EXPECT_EQ(hidden, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(job.breaks, 1u) << "only between pages 2 and 3";
  EXPECT_EQ(frame->Page(), 3u);
  Finish("range");
  EXPECT_EQ(Warnings(), "");

  // A refused break leaves the error code 999; the drawing goes on.
  TestJob refusing;
  refusing.accepts = false;
  QImage other(4, 4, QImage::Format_RGB32);
  QPainter p(&other);
  System_SetLastErrorCode(0);
  Screen_Frame second(p, refusing);
  EXPECT_EQ(System_LastErrorCode(), 0u);
  second.NextPage();
  EXPECT_EQ(System_LastErrorCode(), 999u);
  System_SetLastErrorCode(0);
}

TEST_F(ScreenFrameTest, AnAbortedJobHidesEveryPageWithAWarning) {
  job.active = false;
  Start(10, 10);
  EXPECT_TRUE(frame->PageHidden());
  frame->NextPage();
  EXPECT_EQ(job.breaks, 0u);
  EXPECT_FALSE(job.incomplete);
  Finish("aborted");
  EXPECT_THAT(Warnings(), HasSubstr("Print job aborted!"));
}

// The print job of a printer.
class PrinterJob : public Screen_FrameJob {
 public:
  explicit PrinterJob(QPrinter& printer) : printer(printer) {}
  bool Active() override {
    return printer.printerState() != QPrinter::Aborted && printer.printerState() != QPrinter::Error;
  }
  uint32_t FromPage() override { return uint32_t(printer.fromPage()); }
  uint32_t ToPage() override { return uint32_t(printer.toPage()); }
  bool NewPage() override { return printer.newPage(); }

 private:
  QPrinter& printer;
};

// A tree of four pages, each a coloured pane with its text, printed as the
// print built-in prints: every page not hidden drawn, a page break between.
TEST_F(ScreenFrameTest, APdfPrinterGetsOnlyTheChosenPages) {
  const QString pdf = QString::fromStdString(PathOf("pages.pdf"));
  {
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(72);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
    printer.setFromTo(2, 3);
    QPainter painter(&printer);
    PrinterJob job(printer);
    Frame* frame = new Screen_Frame(painter, job);
    const Color colours[4] = {Color(100, 0, 0), Color(0, 100, 0), Color(0, 0, 100), Color(100, 100, 0)};
    auto* pages = new PageWidget();
    pages->SetPageCount(4);
    for (uint32_t p = 0; p < 4; ++p) {
      auto* pane = new Pane();
      pane->SetBackground(colours[p]);
      auto* text = new TextWidget(false, false);
      text->SetContent(String(("Page " + std::to_string(p + 1)).c_str()));
      pane->SetWidget(text);
      pages->SetPage(p, pane);
    }
    Pane root;
    root.SetWidget(pages);
    uint32_t count = root.PageCount();
    for (uint32_t p = 0; p < count; ++p) {
      if (!frame->PageHidden()) root.Redraw(*frame);
      if (p + 1 < count) frame->NextPage();
    }
    delete frame;  // the job goes on: the caller ends it
    EXPECT_TRUE(painter.end());
  }
  EXPECT_THAT(Pdf_Tool("pdfinfo", {pdf}).toStdString(), testing::MatchesRegex("(.|\n)*Pages: +2\n(.|\n)*"));
  std::string text = Pdf_Tool("pdftotext", {pdf, "-"}).toStdString();
  EXPECT_THAT(text, HasSubstr("Page 2"));
  EXPECT_THAT(text, HasSubstr("Page 3"));
  EXPECT_THAT(text, testing::Not(HasSubstr("Page 1")));
  EXPECT_THAT(text, testing::Not(HasSubstr("Page 4")));
  const QString prefix = QString::fromStdString(PathOf("page"));
  Pdf_Tool("pdftoppm", {"-r", "72", "-aa", "no", "-aaVector", "no", "-png", pdf, prefix});
  QImage second(prefix + "-1.png"), third(prefix + "-2.png");
  ASSERT_EQ(second.size(), QSize(200, 100));
  EXPECT_EQ(second.pixel(150, 80), qRgb(0, 255, 0));
  EXPECT_EQ(third.pixel(150, 80), qRgb(0, 0, 255));
  EXPECT_EQ(third.pixel(0, 0), qRgb(0, 0, 255));
}

}  // namespace
