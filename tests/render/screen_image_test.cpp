// The pictures of image strings: SVG drawn at the size asked for only after
// the exact prologue, other formats at their own size, the text label, the
// clear-button icon, one decode per (data, size), the SVG side limit; and a
// decoded icon shown in a label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include "render/screen.h"
#include "support/guiapp.h"
#include "support/pools.h"

namespace {

// The exact byte prefix that the tests below treat as the marker for sizing SVG. Inserting even
// one line break into it makes the requested size be ignored.
const QByteArray PROLOGUE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";

// Four quadrants: red, green, blue and transparent.
const QByteArray QUADRANTS =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
    "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>"
    "<rect x=\"50\" y=\"0\" width=\"50\" height=\"50\" fill=\"#00ff00\"/>"
    "<rect x=\"0\" y=\"50\" width=\"50\" height=\"50\" fill=\"#0000ff\"/></svg>";

// Adds the GUI application to the frame fixture, plus a second SVG renderer to compare pixels
// against.
class ScreenImageTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
  }
  // rsvg-convert's picture of the SVG at that size.
  QImage Oracle(const QByteArray& svg, int width, int height) {
    // Both files live in the test's folder, so each call overwrites the previous input and output.
    const QString in = QString::fromStdString(PathOf("in.svg")),
                  out = QString::fromStdString(PathOf("out.png"));
    WriteFileText(in.toStdString(), svg.toStdString());
    QProcess process;
    // rsvg-convert scales to exactly the given width and height. Any error text it prints is shown
    // when its exit code is not zero.
    process.start("rsvg-convert",
                  {"-w", QString::number(width), "-h", QString::number(height), "-o", out, in});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QImage(out).convertToFormat(QImage::Format_ARGB32);
  }
};

TEST_F(ScreenImageTest, OnlyTheExactPrologueDrawsAtTheSizeAsked) {
  const QByteArray svg = PROLOGUE + QUADRANTS;
  QPixmap at16 = Screen_GetImage0(svg, 16, 16), at32 = Screen_GetImage0(svg, 32, 32);
  EXPECT_EQ(at16.size(), QSize(16, 16));
  EXPECT_EQ(at32.size(), QSize(32, 32));
  // Equal cache keys mean the same cached pixmap, so each requested size gets an entry of its own.
  EXPECT_NE(at16.cacheKey(), at32.cacheKey());
  // Asked again: the same entries.
  EXPECT_EQ(Screen_GetImage0(svg, 16, 16).cacheKey(), at16.cacheKey());
  EXPECT_EQ(Screen_GetImage0(svg, 32, 32).cacheKey(), at32.cacheKey());

  // Both sides must be given; otherwise the document's own size, one entry.
  QPixmap natural = Screen_GetImage0(svg, 0, 0);
  EXPECT_EQ(Screen_GetImage0(svg, 16, 0).cacheKey(), natural.cacheKey());
  EXPECT_EQ(Screen_GetImage0(svg, 0, 32).cacheKey(), natural.cacheKey());

  // A line break between declaration and document type: not the prologue,
  // so the size is not used.
  QByteArray broken = PROLOGUE;
  // The break goes just before the document type, so the bytes still parse as SVG but no longer
  // start with the prologue.
  broken.insert(broken.indexOf("<!DOCTYPE"), '\n');
  broken += QUADRANTS;
  QPixmap unsized = Screen_GetImage0(broken, 16, 16);
  EXPECT_NE(unsized.size(), QSize(16, 16));
  // Without the prologue the size plays no part, and every request maps onto the one entry.
  EXPECT_EQ(Screen_GetImage0(broken, 32, 32).cacheKey(), unsized.cacheKey());
  EXPECT_EQ(Screen_GetImage0(broken, 0, 0).cacheKey(), unsized.cacheKey());
}

TEST_F(ScreenImageTest, SvgPixelsAgreeWithAnotherRenderer) {
  const QByteArray svg = PROLOGUE + QUADRANTS;
  for (int side : {16, 32}) {
    SCOPED_TRACE(side);
    QImage ours = Screen_GetImage0(svg, unsigned(side), unsigned(side))
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32);
    QImage theirs = Oracle(svg, side, side);
    ASSERT_EQ(ours.size(), theirs.size());
    // The middle of each quadrant, and pixels one from the borders.
    const int q = side / 4, far = side - 1 - q;
    for (QPoint p : {QPoint(q, q), QPoint(far, q), QPoint(q, far), QPoint(far, far), QPoint(1, 1),
                     QPoint(side - 2, 1), QPoint(1, side - 2), QPoint(side - 2, side - 2)})
      EXPECT_EQ(ours.pixel(p), theirs.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(ours.pixel(q, q), 0xFFFF0000u);
    // QUADRANTS has no rectangle in the lower right, so that quadrant stays fully transparent.
    EXPECT_EQ(qAlpha(ours.pixel(far, far)), 0);
  }
}

TEST_F(ScreenImageTest, OtherFormatsIgnoreTheSize) {
  QImage red(10, 7, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
  }
  QPixmap first = Screen_GetImage0(png, 16, 16);
  EXPECT_EQ(first.size(), QSize(10, 7));
  EXPECT_EQ(Screen_GetImage0(png, 32, 32).cacheKey(), first.cacheKey());
  // Wrapping the same bytes in a String reaches the same cache entry as the raw bytes.
  EXPECT_EQ(Screen_GetImage(String(png.constData(), uint32_t(png.size()))).cacheKey(), first.cacheKey());
}

TEST_F(ScreenImageTest, LabelsAndTheClearButton) {
  QFont eight = QApplication::font("QAbstractItemView");
  eight.setPointSize(8);
  QFontMetrics metrics(eight);
  QPixmap label = Screen_GetImage0("TEXTHi", 0, 0);
  // A "TEXT" prefix turns the rest into a label drawn in the 8-point item-view font. The picture
  // is one pixel wider and taller than the text.
  EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance("Hi") + 1, metrics.height() + 1));
  // Transparent around dark text.
  QImage image = label.toImage().convertToFormat(QImage::Format_ARGB32);
  // The top-right corner stays transparent, while somewhere the ink is more than half opaque.
  EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, 0)), 0);
  bool inked = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked |= qAlpha(image.pixel(x, y)) > 128;
  EXPECT_TRUE(inked);

  EXPECT_FALSE(Screen_GetImage0("SP_LineEditClearButton", 0, 0).isNull());
}

TEST_F(ScreenImageTest, UndecodableBytesAreTriedOnce) {
  // Qt's JPEG reader complains about each attempt at a JPEG without a picture.
  static int complaints = 0;
  // The lambda has no captures, so it can only reach a static counter. The previous handler comes
  // back before the later checks.
  QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++complaints; });
  const QByteArray broken("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00garbagegarbagegarbage", 30);
  EXPECT_TRUE(Screen_GetImage0(broken, 0, 0).isNull());
  const int first = complaints;
  EXPECT_GT(first, 0);
  EXPECT_TRUE(Screen_GetImage0(broken, 0, 0).isNull());
  // A failed decode is remembered even for a different size, so the JPEG reader is not asked
  // again.
  EXPECT_TRUE(Screen_GetImage0(broken, 16, 16).isNull());
  EXPECT_EQ(complaints, first);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(Screen_GetImage0("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=", 0, 0).isNull());
  EXPECT_TRUE(Screen_GetImage0(QByteArray(), 0, 0).isNull());
}

TEST_F(ScreenImageTest, SvgSidesStayWithinTheLimit) {
  const QByteArray svg = PROLOGUE + QUADRANTS;
  // The longer side is clamped to 16384 and the other is scaled to match: 60 × 16384 / 60000 gives
  // 16.
  QPixmap wide = Screen_GetImage0(svg, 60000, 60);
  EXPECT_EQ(wide.size(), QSize(16384, 16));
  EXPECT_EQ(Screen_GetImage0(svg, 60000, 60).cacheKey(), wide.cacheKey());
  // Entries are keyed by the size asked for, not the clamped one, so asking for 16384 × 16
  // directly makes a new entry.
  EXPECT_NE(Screen_GetImage0(svg, 16384, 16).cacheKey(), wide.cacheKey());
  EXPECT_EQ(Screen_GetImage0(svg, 16384, 16384 / 1024).size(), QSize(16384, 16));
  EXPECT_EQ(Screen_GetImage0(svg, 60, 60000).size(), QSize(16, 16384));
}

TEST_F(ScreenImageTest, ARedIconShowsInALabel) {
  const QByteArray red = PROLOGUE +
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                         "<circle cx=\"5\" cy=\"5\" r=\"5\" fill=\"red\"/></svg>";
  QLabel label;
  label.setPixmap(Screen_GetImage0(red, 32, 32));
  label.adjustSize();
  QImage shot = GuiApp_Grab(&label, QString::fromStdString(PathOf("redicon.png")));
  EXPECT_EQ(shot.size(), QSize(32, 32));
  // The circle fills the middle of the label but not its corners, so the corner pixel is not red.
  EXPECT_EQ(QColor(shot.pixel(16, 16)), QColor(Qt::red));
  EXPECT_NE(QColor(shot.pixel(0, 0)), QColor(Qt::red));
}

TEST(ScreenImageWindowless, GivesNothing) {
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  // The argument count and list are static because the application object keeps referring to them.
  // With only a core application, even a label yields a null pixmap.
  QCoreApplication application(argc, argv);
  EXPECT_TRUE(Screen_GetImage0("TEXTHi", 0, 0).isNull());
}

}  // namespace
