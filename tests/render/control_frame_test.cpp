// The control frame on a raster image: line sections and rectangles by
// their pixels in transparent and opaque frames, a table's gaps, the
// painter state it starts from and gives back, and the measuring frame's
// extents checked against Qt's own metrics. Pictures go to the test's
// folder.
#include "render/control_frame.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <memory>
#include <string>

#include "render/pane.h"
#include "render/screen.h"
#include "render/tablewi.h"
#include "support/guiapp.h"
#include "support/pools.h"

namespace {

const QRgb GREEN = qRgb(0, 255, 0), RED = qRgb(255, 0, 0), BLUE = qRgb(0, 0, 255),
           WHITE = qRgb(255, 255, 255);

class ControlFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
    Control_invalidx = Control_invalidy = true;
  }
  // A green picture of w x h with an opaque frame over it (red pen, blue
  // background), or a transparent one.
  void Start(int w, int h, bool transparent) {
    image = QImage(w, h, QImage::Format_RGB32);
    image.fill(GREEN);
    painter = std::make_unique<QPainter>(&image);
    frame = std::make_unique<Control_Frame>(nullptr, painter.get(), false, image.rect());
    frame->SetForeground(Color(100, 0, 0));
    frame->SetBackground(Color(0, 0, 100));
    frame->SetTransparent(transparent);
  }
  void Finish(const std::string& name) {
    frame.reset();
    painter.reset();
    image.save(QString::fromStdString(PathOf(name + ".png")));
  }
  // The picture's row y as one letter a pixel: G green, R red, B blue.
  std::string Row(int y) const {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = image.pixel(x, y);
      row += p == GREEN ? 'G' : p == RED ? 'R' : p == BLUE ? 'B' : p == WHITE ? 'W' : '?';
    }
    return row;
  }
  std::string Column(int x) const {
    std::string column;
    for (int y = 0; y < image.height(); ++y) {
      QRgb p = image.pixel(x, y);
      column += p == GREEN ? 'G' : p == RED ? 'R' : p == BLUE ? 'B' : p == WHITE ? 'W' : '?';
    }
    return column;
  }

  QImage image;
  std::unique_ptr<QPainter> painter;
  std::unique_ptr<Control_Frame> frame;
};

// A horizontal section in a 5 x 3 box: an opaque frame gives the box its
// background under no line and a single line; solid fills with the pen;
// a rounded line draws the section but never fills the box.
TEST_F(ControlFrameTest, LineStylesAndTheirGaps) {
  struct Case {
    bool transparent;
    LineType line;
    const char *top, *middle;
  };
  const Case cases[] = {
      {false, LINETYPE_NONE, "BBBBB", "BBBBB"},    {true, LINETYPE_NONE, "GGGGG", "GGGGG"},
      {false, LINETYPE_SINGLE, "BBBBB", "RRRRR"},  {true, LINETYPE_SINGLE, "GGGGG", "RRRRR"},
      {false, LINETYPE_SOLID, "RRRRR", "RRRRR"},   {true, LINETYPE_SOLID, "RRRRR", "RRRRR"},
      {false, LINETYPE_ROUNDED, "GGGGG", "RRRRR"}, {true, LINETYPE_ROUNDED, "GGGGG", "RRRRR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.transparent ? "transparent " : "opaque ") + std::to_string(int(c.line)));
    Start(5, 3, c.transparent);
    frame->Line(0, 0, 5, 3, c.line, Frame::HORIZONTAL);
    Finish("line" + std::to_string(int(c.line)) + (c.transparent ? "t" : "o"));
    EXPECT_EQ(Row(0), c.top);
    EXPECT_EQ(Row(1), c.middle);
    EXPECT_EQ(Row(2), c.top);
  }
}

// A 2 x 1 table of 3-pixel cells 2 pixels apart without lines: in an
// opaque frame its gap takes the background, in a transparent one it shows
// what was there.
TEST_F(ControlFrameTest, ATableWithoutLinesPaintsItsGapsOnlyWhenOpaque) {
  for (bool transparent : {false, true}) {
    auto* table = new TableWidget();
    table->SetColumnCount(2);
    table->SetRowCount(1);
    for (uint32_t i = 0; i < 2; ++i) table->SetWidth(i, 3);
    table->SetHeight(0, 3);
    table->SetColumnSpace(2);
    table->SetLine(LINETYPE_NONE);
    Pane root;
    root.SetWidget(table);
    Start(8, 3, transparent);
    root.Redraw(*frame);
    Finish(transparent ? "tablet" : "tableo");
    EXPECT_EQ(Row(1).substr(3, 2), transparent ? "GG" : "BB") << Row(1);
  }
}

// Rounded: filled with the pen, corners cut by the radius, no outline;
// none: the background without outline; single: a one-pixel outline of
// the pen around the background (its right and bottom edges one past the
// size, as Qt draws it); solid: an outline as thick as asked.
TEST_F(ControlFrameTest, RectanglesByLineStyle) {
  Start(60, 12, false);
  frame->Rectangle(0, 0, 12, 12, 5, LINETYPE_ROUNDED);
  frame->Rectangle(15, 0, 12, 12, 0, LINETYPE_NONE);
  frame->Rectangle(30, 0, 12, 12, 0, LINETYPE_SINGLE);
  frame->Rectangle(45, 0, 12, 12, 4, LINETYPE_SOLID);
  // The brush is the background again after a rounded rectangle.
  frame->Rectangle(0, 0, 0, 0, 5, LINETYPE_ROUNDED);
  EXPECT_EQ(painter->brush().color(), QColor(BLUE));
  Finish("rectangles");
  EXPECT_EQ(image.pixel(0, 0), GREEN);
  EXPECT_EQ(image.pixel(6, 6), RED);
  EXPECT_EQ(image.pixel(0, 6), RED);
  EXPECT_EQ(image.pixel(6, 0), RED);
  EXPECT_EQ(Row(6).substr(15, 12), "BBBBBBBBBBBB");
  // A cosmetic outline covers the rectangle's right and bottom edges too.
  EXPECT_EQ(Row(6).substr(30, 13), "RBBBBBBBBBBBR") << Row(6);
  EXPECT_EQ(Row(0).substr(30, 13), "RRRRRRRRRRRRR");
  // A pen of 4 centred on the outline: 2 pixels inside.
  EXPECT_EQ(Row(6).substr(45, 5), "RRBBB") << Row(6);
}

// The area moves the origin and bounds the clip; the painter's clip
// narrows it; the painter's pen is the first foreground; a shape switches
// antialiasing on only for itself; save and restore give back the state.
TEST_F(ControlFrameTest, TheFrameStartsFromThePainter) {
  image = QImage(20, 20, QImage::Format_RGB32);
  image.fill(GREEN);
  QPainter p(&image);
  p.setPen(QColor(RED));
  p.setClipRect(QRect(0, 0, 12, 20));
  {
    Control_Frame f(nullptr, &p, false, QRect(5, 5, 10, 10));
    EXPECT_TRUE(f.Interactive());
    EXPECT_FALSE(f.Transparent());
    EXPECT_EQ(f.Width(), 10u);
    EXPECT_EQ(f.Height(), 10u);
    EXPECT_EQ(f.Page(), uint32_t(-1));
    EXPECT_EQ(f.Current().foreground, QColor(RED));
    EXPECT_EQ(f.Current().background, Color(100, 100, 100));
    EXPECT_EQ(f.Current().clip, QRegion(5, 5, 7, 10));
    f.SaveState();
    f.RenumberPage(3);
    f.SetTransparent(true);
    f.SetBackground(Color(0, 0, 100));
    f.Reposition(2, 2, 4, 4);
    f.ClipToRectangle(0, 0, 100, 100);
    EXPECT_EQ(f.Current().clip, QRegion(7, 7, 5, 8));
    EXPECT_EQ(f.Page(), 2u);
    EXPECT_FALSE(p.testRenderHint(QPainter::Antialiasing));
    f.Poly(Frame_Points({0, 4}), Frame_Points({0, 4}), 1, 2);
    EXPECT_FALSE(p.testRenderHint(QPainter::Antialiasing));
    f.RestoreState();
    EXPECT_FALSE(f.Transparent());
    EXPECT_EQ(f.Page(), uint32_t(-1));
    EXPECT_EQ(f.Current().clip, QRegion(5, 5, 7, 10));
    EXPECT_EQ(p.brush().color(), QColor(WHITE));
    // Text and images are drawn in the area's coordinates.
    f.SetForeground(Color(0, 0, 100));
    f.Image(0, 0, 3, 3, QPixmap());
  }
  p.end();
  image.save(QString::fromStdString(PathOf("start.png")));
  EXPECT_EQ(image.pixel(5, 5), WHITE);  // the image's area, filled
  EXPECT_EQ(image.pixel(4, 4), GREEN);
  // Without painter the foreground is not set.
  Control_Frame measuring(nullptr, nullptr, true, QRect(0, 0, 10, 10));
  EXPECT_FALSE(measuring.Current().foreground.isValid());
}

TEST_F(ControlFrameTest, AControlFrameHasNoPages) {
  Control_Frame f(nullptr, nullptr, false, QRect(0, 0, 10, 10));
  EXPECT_DEATH(f.NextPage(), "Error #7co");
  EXPECT_DEATH(f.PageHidden(), "Error #7co");
  EXPECT_DEATH(f.RestoreState(), "Error #7co");
}

// A measuring frame records what text would cover, moved by the area's
// origin; horizontally only with trackx. Qt's metrics of the screen font
// are the oracle.
TEST_F(ControlFrameTest, MeasuringRecordsTheExtentOfText) {
  const QFont font = Screen_TranslateFont(true, Font(std::string_view()));
  const QFontMetrics metrics = Screen_FontMetrics(font, nullptr);
  const int line = Screen_FontHeight(font, nullptr);
  const QString words = "one two three four five six";
  const QRect wrapped = metrics.boundingRect(QRect(0, 0, 60, 10000000), Qt::TextWordWrap, words);
  ASSERT_GT(wrapped.height(), line);
  struct Case {
    const char* what;
    bool trackx, html;
    int32_t wrap;
    QString text;
    bool invalidx;
    int w, h;
  };
  const Case cases[] = {
      // One line's height whatever the text, no width.
      {"plain, no wrap", false, false, 0, words, true, 0, line},
      {"plain, no wrap, two lines", false, false, 0, "a\nb", true, 0, line},
      {"plain, wrapped", false, false, 60, words, true, 0, wrapped.height()},
      {"plain, tracked", true, false, 0, words, false, metrics.boundingRect(words).width(), line},
      {"plain, tracked and wrapped", true, false, 60, words, false, wrapped.width(), wrapped.height()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control_invalidx = Control_invalidy = true;
    Control_Frame f(nullptr, nullptr, c.trackx, QRect(3, 4, 100, 100));
    f.Print(c.html, 10, 20, c.wrap, 500, c.text);
    EXPECT_FALSE(Control_invalidy);
    EXPECT_EQ(Control_invalidx, c.invalidx);
    EXPECT_EQ(Control_miny, 24);
    EXPECT_EQ(Control_maxy, 24 + c.h);
    if (!c.invalidx) {
      EXPECT_EQ(Control_minx, 13);
      EXPECT_EQ(Control_maxx, 13 + c.w);
    }
  }
}

// HTML measures with its ideal width; two marks widen the extent to cover
// both; an image records its box even on a painting frame, text there
// does not.
TEST_F(ControlFrameTest, MeasuringWidensAndImagesAlwaysRecord) {
  Control_Frame f(nullptr, nullptr, true, QRect(0, 0, 100, 100));
  f.Print(true, 0, 0, 0, 0, "<b>wide text</b>");
  EXPECT_GT(Control_maxx, 40);
  EXPECT_GT(Control_maxy, 5);
  Control_invalidx = Control_invalidy = true;
  f.Image(30, 40, 5, 6, QPixmap());
  f.Image(10, 50, 5, 6, QPixmap());
  EXPECT_EQ(Control_minx, 10);
  EXPECT_EQ(Control_maxx, 35);
  EXPECT_EQ(Control_miny, 40);
  EXPECT_EQ(Control_maxy, 56);

  Control_invalidx = Control_invalidy = true;
  Start(20, 20, false);
  frame->Print(false, 0, 0, 0, 0, "text");
  EXPECT_TRUE(Control_invalidy);
  QPixmap red(2, 2);
  red.fill(QColor(RED));
  frame->Image(4, 5, 6, 7, red);
  Finish("image");
  EXPECT_FALSE(Control_invalidy);
  EXPECT_TRUE(Control_invalidx);  // this frame does not track x
  EXPECT_EQ(Control_miny, 5);
  EXPECT_EQ(Control_maxy, 12);
  EXPECT_EQ(image.pixel(9, 11), RED);  // scaled into the box
}

}  // namespace
