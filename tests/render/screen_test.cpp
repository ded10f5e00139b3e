// The screen services in-process on the offscreen platform: font
// translation with its sizes and families, text metrics measured against
// Qt's own font metrics and text documents, tagged strings, style values
// with a palette whose groups differ, mouse events as keys, the what's-this
// refreshes, and a text document that reads no local style sheet.
#include "render/screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPalette>
#include <QPrinter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QWhatsThis>
#include <string>

#include "render/font.h"
#include "render/key.h"
#include "support/guiapp.h"
#include "support/pools.h"

namespace {

// Passes the length explicitly so that embedded NUL bytes survive. Tests use this form wherever a
// description and its text, or a tag head and its content, are separated by '\0'.
String S(const std::string& bytes) { return String(bytes.data(), uint32_t(bytes.size())); }

class ScreenTest : public FrameTest {
 protected:
  // SetUp sets the base font again for every test. This undoes the 20-point and pixel-sized bases
  // that later tests install on the application.
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
    // The base every description starts from: 10 points, where the
    // application's default is 9.
    QApplication::setFont(QFont("DejaVu Sans", 10), "QAbstractItemView");
  }
  void TearDown() override {
    // Shutting the screen module down after each test releases its printers, so the next test does
    // not see printers left by an earlier one.
    Screen::Shutdown();
    FrameTest::TearDown();
  }
};

// The font a description should give, built without the screen module.
QFont Expected(const char* family, QFont::StyleHint hint, int points, bool bold = false) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPointSize(points);
  // Bold is the only style this helper sets, so its fonts compare field by field with translations
  // of descriptions that carry just the "B" letter.
  if (bold) font.setWeight(QFont::Bold);
  return font;
}

TEST_F(ScreenTest, FamiliesAndSizesOfDescriptions) {
  struct Case {
    const char* spec;
    const char* family;
    QFont::StyleHint hint;
    int points;
  };
  // A description is an optional family prefix followed by a size. Without a prefix, or with SS,
  // the family is the base's "DejaVu Sans"; SE gives Times and NP gives Courier. Worked cases:
  // "150%" is 10 × 150 / 100 = 15 points; "SS10001" is capped at 10000; "SS1%" would be 0.1 and is
  // raised to 1; "SE0" counts as no size and takes the base's 10.
  const Case cases[] = {
      {"", "DejaVu Sans", QFont::AnyStyle, 10},
      {"10", "DejaVu Sans", QFont::AnyStyle, 10},
      {"SS10", "DejaVu Sans", QFont::SansSerif, 10},
      {"SE10", "Times", QFont::Serif, 10},
      {"NP10", "Courier", QFont::TypeWriter, 10},
      // A percentage of the base; 1.5 times it.
      {"150%", "DejaVu Sans", QFont::AnyStyle, 15},
      {"SS150%", "DejaVu Sans", QFont::SansSerif, 15},
      {"SE150%", "Times", QFont::Serif, 15},
      {"NP150%", "Courier", QFont::TypeWriter, 15},
      // No size: the base's, also after the family started over.
      {"SS", "DejaVu Sans", QFont::SansSerif, 10},
      {"SE0", "Times", QFont::Serif, 10},
      {"NP", "Courier", QFont::TypeWriter, 10},
      // Saturated digit runs and tiny percentages stay within 1 to 10,000.
      {"SS99999999999", "DejaVu Sans", QFont::SansSerif, 10000},
      {"SE99999999999%", "Times", QFont::Serif, 10000},
      {"NP2147483647", "Courier", QFont::TypeWriter, 10000},
      {"SS1%", "DejaVu Sans", QFont::SansSerif, 1},
      {"SS10001", "DejaVu Sans", QFont::SansSerif, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // Both caches are checked, and each must translate the description the same way on its first
    // use.
    for (bool screen : {true, false}) {
      QFont font = Screen_TranslateFont(screen, Font(std::string_view(c.spec)));
      EXPECT_EQ(font.family(), QString(c.family));
      EXPECT_EQ(font.styleHint(), c.hint);
      EXPECT_EQ(font.pointSize(), c.points);
      // None of these descriptions carries a style letter, so all four style flags must be off.
      EXPECT_FALSE(font.bold() || font.italic() || font.underline() || font.strikeOut());
    }
  }
}

TEST_F(ScreenTest, StyleLettersAndTheCaches) {
  // The letters after the family switch on bold, italic, underline and strike-out together. "B"
  // alone switches on only bold.
  QFont font = Screen_TranslateFont(true, Font(std::string_view("SEBUIC12")));
  EXPECT_EQ(font.weight(), QFont::Bold);
  EXPECT_TRUE(font.italic() && font.underline() && font.strikeOut());
  EXPECT_EQ(font.pointSize(), 12);
  QFont bold = Screen_TranslateFont(true, Font(std::string_view("B")));
  EXPECT_EQ(bold.weight(), QFont::Bold);
  EXPECT_FALSE(bold.italic() || bold.underline() || bold.strikeOut());

  // Each cache keeps its first translation: a later change of the base
  // reaches only descriptions not seen yet, in the cache not used yet.
  Screen_TranslateFont(true, Font(std::string_view("SS")));
  QApplication::setFont(QFont("DejaVu Sans", 20), "QAbstractItemView");
  // The true cache already holds "SS" from the call just above, so it answers 10 even though the
  // base is now 20.
  EXPECT_EQ(Screen_TranslateFont(true, Font(std::string_view("SS"))).pointSize(), 10);
  EXPECT_EQ(Screen_TranslateFont(false, Font(std::string_view("SS"))).pointSize(), 20);
  EXPECT_EQ(Screen_TranslateFont(true, Font(std::string_view("SE"))).pointSize(), 20);
}

TEST_F(ScreenTest, FontAndPlainTextMetricsAreQtsOwn) {
  QFont bold = Expected("DejaVu Sans", QFont::SansSerif, 12, true);
  QFontMetrics metrics(bold);
  EXPECT_EQ(Screen::ScreenFontHeight(Font(std::string_view("SS12B"))), Natural(metrics.lineSpacing()));
  // The width takes the float advance of 'x', truncates it to an int and multiplies by 1000. For
  // example, an advance of 8.7 gives 8000, which is why the remainder checked next is always 0.
  EXPECT_EQ(Screen::ScreenFontWidth(Font(std::string_view("SS12B"))),
            Natural(int(QFontMetricsF(bold).horizontalAdvance('x')) * 1000));
  EXPECT_EQ(Screen::ScreenFontWidth(Font(std::string_view("SS12B"))) % 1000, 0u);

  for (const char* text : {"Hello", "", "fj/|", "é€"}) {
    SCOPED_TRACE(text);
    // The text width is the larger of the advance and the ink bounding box, plus 1. The box can be
    // the wider of the two when glyphs overhang, as "fj/|" may. The empty string therefore gives
    // 1, not 0.
    int expected = std::max(metrics.horizontalAdvance(QString::fromUtf8(text)) + 1,
                            metrics.boundingRect(QString::fromUtf8(text)).width() + 1);
    EXPECT_EQ(Screen::ScreenTextWidth(Font(std::string_view("SS12B")), String(text)), Natural(expected));
  }

  // Wrapped plain text, and the edge cases: no NUL, no text.
  QString words = "one two three four five six seven eight nine ten";
  QFont plain = Expected("DejaVu Sans", QFont::AnyStyle, 10);
  // The description "10" comes before the NUL and the words after it. The height is the
  // word-wrapped box at 80 pixels wide in a rectangle tall enough that nothing is clipped.
  EXPECT_EQ(
      Screen::ScreenTextHeight(S(std::string("10\0", 3) + words.toStdString()), 80),
      Natural(QFontMetrics(plain).boundingRect(QRect(0, 0, 80, 10000000), Qt::TextWordWrap, words).height()));
  // Without a NUL there is no text to measure, so the height is 0, the same as for an empty
  // String.
  EXPECT_EQ(Screen::ScreenTextHeight(String("SS10 no nul"), 80), 0u);
  EXPECT_EQ(Screen::ScreenTextHeight(String(), 80), 0u);
  QFont bold10 = Expected("DejaVu Sans", QFont::AnyStyle, 10, true);
  // An empty text after a valid description still measures as one line of the bold font, so the
  // height is above zero.
  EXPECT_EQ(
      Screen::ScreenTextHeight(S(std::string("10B\0", 4)), 80),
      Natural(QFontMetrics(bold10).boundingRect(QRect(0, 0, 80, 10000000), Qt::TextWordWrap, "").height()));
  EXPECT_GT(Screen::ScreenTextHeight(S(std::string("10B\0", 4)), 80), 0u);
}

// The width and height of a tagged text: laid out at the default size, then
// scaled by the font's point size over it.
TEST_F(ScreenTest, TaggedTextIsLaidOutAtTheDefaultSizeAndScaled) {
  // Reference document: zero margin, an optional wrapping width (negative means none) and the
  // 10-point base as the default font. This matches how the screen lays tagged text out before
  // scaling it.
  auto document = [](const QString& html, int width) {
    QTextDocument* d = new QTextDocument;
    d->setDocumentMargin(0);
    if (width >= 0) d->setTextWidth(width);
    d->setDefaultFont(Expected("DejaVu Sans", QFont::SansSerif, 10));
    d->setHtml(html);
    return d;
  };
  std::unique_ptr<QTextDocument> bold(document("<b>bold words</b>\n", -1));
  // The tag head "b" and its content form "<b>bold words</b>". At SS20 the ideal width is scaled
  // by 20 / 10 = 2; at SS10 it is scaled by 1.
  EXPECT_EQ(Screen::ScreenTextWidth(Font(std::string_view("SS20")), S(std::string("b\0bold words", 12))),
            Natural(int(bold->idealWidth() * 2)));
  EXPECT_EQ(Screen::ScreenTextWidth(Font(std::string_view("SS10")), S(std::string("b\0bold words", 12))),
            Natural(int(bold->idealWidth())));

  // The description, the tag head and the content are separated by two NULs. The paragraph wraps
  // at 60 pixels at the base size, and only then is its height doubled for 20 points.
  std::string para = std::string("SS20\0p\0", 7) + "a paragraph that wraps at sixty pixels";
  std::unique_ptr<QTextDocument> wrapped(document("<p>a paragraph that wraps at sixty pixels</p>\n", 60));
  EXPECT_EQ(Screen::ScreenTextHeight(S(para), 60), Natural(int(wrapped->size().height() * 2)));
  // This guards the test itself: the paragraph must wrap onto more than one line, or the doubled
  // height would not exercise wrapping.
  EXPECT_GT(wrapped->size().height(), QFontMetrics(Expected("DejaVu Sans", QFont::SansSerif, 10)).height());
}

// With a pixel-sized base the default has no point size: no scaling.
TEST_F(ScreenTest, TaggedTextWithAPixelSizedBaseIsNotScaled) {
  QFont pixels("DejaVu Sans");
  pixels.setPixelSize(13);
  QApplication::setFont(pixels, "QAbstractItemView");
  QTextDocument d;
  d.setDocumentMargin(0);
  // With no point size in the base there is no ratio to scale by. The text is laid out directly in
  // the described 20-point font.
  d.setDefaultFont(Expected("DejaVu Sans", QFont::SansSerif, 20));
  d.setHtml("<i>slanted</i>\n");
  EXPECT_EQ(Screen::ScreenTextWidth(Font(std::string_view("SS20")), S(std::string("i\0slanted", 9))),
            Natural(int(d.idealWidth())));
  // A percentage of a pixel-sized base scales its pixels.
  EXPECT_EQ(Screen_TranslateFont(true, Font(std::string_view("200%"))).pixelSize(), 26);
}

TEST_F(ScreenTest, ElidedText) {
  std::string xs(200, 'x');
  // An empty description before the NUL means the base font, DejaVu Sans at 10 points, elides 200
  // x's to 60 pixels from the right.
  String elided = Screen::ElideText(S(std::string(1, '\0') + xs), 60);
  QString expected =
      QFontMetrics(QFont("DejaVu Sans", 10)).elidedText(QString::fromStdString(xs), Qt::ElideRight, 60);
  EXPECT_EQ(elided.Q(), expected);
  EXPECT_TRUE(elided.Q().endsWith(QChar(0x2026)));
  EXPECT_LT(elided.Length(), 200u);
  // Text that fits comes back whole; no NUL gives nothing.
  EXPECT_EQ(Screen::ElideText(S(std::string("SS10\0short", 10)), 600).Q(), QString("short"));
  EXPECT_TRUE(Screen::ElideText(S(xs), 60).IsEmpty());
}

TEST_F(ScreenTest, PrinterMetricsMeasureOnThePdfPrinter) {
  // The reference printer has the same high resolution and PDF output as the screen module's
  // printer, so its metrics are directly comparable.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  QFont font = Expected("DejaVu Sans", QFont::SansSerif, 12);
  QFontMetrics metrics(font, &printer);
  EXPECT_EQ(Screen::PrinterFontHeight(Font(std::string_view("SS12"))), Natural(metrics.lineSpacing()));
  // The high-resolution printer has many more dots per inch than the screen, so the same 12-point
  // font is far taller in its units.
  EXPECT_GT(Screen::PrinterFontHeight(Font(std::string_view("SS12"))),
            Screen::ScreenFontHeight(Font(std::string_view("SS12"))) * 5);
  EXPECT_EQ(Screen::PrinterTextWidth(Font(std::string_view("SS12")), String("Hello")),
            Natural(std::max(metrics.horizontalAdvance("Hello"), metrics.boundingRect("Hello").width()) + 1));
  EXPECT_EQ(Screen_GetPrinter(false)->outputFormat(), QPrinter::PdfFormat);
  // Repeated calls return the same printer object rather than building a new one.
  EXPECT_EQ(Screen_GetPrinter(false), Screen_GetPrinter(false));
  // The printers go at shut-down and come back on the next use.
  Screen::Shutdown();
  // After shut-down the next measurement creates the printer again and gives the same height.
  EXPECT_EQ(Screen::PrinterFontHeight(Font(std::string_view("SS12"))), Natural(metrics.lineSpacing()));
}

TEST_F(ScreenTest, TagsAndTheirHtml) {
  struct Case {
    std::string text;
    uint32_t p;
    bool istag;
    const char* html;
  };
  // The head before the first NUL becomes the element with its attributes, and the content runs to
  // the next NUL or the end. Empty content gives a self-closing tag, as for "br\0\0after". The
  // closing tag repeats only the name before the first space. From position 6, "it" has no NUL
  // after it: it is not a tag, yet ConstructTag still builds "<it/>".
  const Case cases[] = {
      {std::string("b\0bold", 6), 0, true, "<b>bold</b>\n"},
      {std::string("img src=x\0", 10), 0, true, "<img src=x/>\n"},
      {std::string("a href=\"x\" title=y\0text", 23), 0, true, "<a href=\"x\" title=y>text</a>\n"},
      {std::string("h1 class=z\0head\0more", 20), 0, true, "<h1 class=z>head</h1>\n"},
      {std::string("br\0", 3), 0, true, "<br/>\n"},
      {std::string("br\0\0after", 9), 0, true, "<br/>\n"},
      // From a position: the head starts there.
      {std::string("10B\0i\0it", 8), 4, true, "<i>it</i>\n"},
      {std::string("10B\0i\0it", 8), 6, false, "<it/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(c.p));
    EXPECT_EQ(Screen::IsTag(S(c.text), c.p), c.istag);
    EXPECT_EQ(Screen::ConstructTag(S(c.text), c.p).toStdString(), c.html);
  }
  EXPECT_FALSE(Screen::IsTag(String("plain"), 0));
  EXPECT_TRUE(Screen::IsTag(S(std::string("nul last\0", 9)), 0));
  // Position 8 is the NUL itself, which still counts. Position 9 is the length, and anything past
  // it is not a tag.
  EXPECT_TRUE(Screen::IsTag(S(std::string("nul last\0", 9)), 8));
  EXPECT_FALSE(Screen::IsTag(S(std::string("nul last\0", 9)), 9));
  EXPECT_FALSE(Screen::IsTag(S(std::string("nul last\0", 9)), 1000));
  EXPECT_FALSE(Screen::IsTag(String(), 0));
}

TEST_F(ScreenTest, PaletteColorsReadTheirGroupAndCodesOutsideTheRolesAreZero) {
  QPalette palette = QApplication::palette();
  // Each role gets different Active and Inactive colours, so the expected values show which group
  // is read.
  palette.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(0x11, 0x22, 0x33));
  palette.setColor(QPalette::Inactive, QPalette::ToolTipBase, QColor(0x44, 0x55, 0x66));
  palette.setColor(QPalette::Active, QPalette::ToolTipText, QColor(0x01, 0x02, 0x03));
  palette.setColor(QPalette::Inactive, QPalette::ToolTipText, QColor(0x04, 0x05, 0x06));
  palette.setColor(QPalette::Active, QPalette::Base, QColor(0x77, 0x88, 0x99));
  palette.setColor(QPalette::Inactive, QPalette::Base, QColor(0xAA, 0xBB, 0xCC));
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(0x12, 0x34, 0x56));
  palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x65, 0x43, 0x21));
  palette.setColor(QPalette::Active, QPalette::PlaceholderText, QColor(0x0A, 0x0B, 0x0C));
  palette.setColor(QPalette::Inactive, QPalette::PlaceholderText, QColor(0xC0, 0xB0, 0xA0));
  QApplication::setPalette(palette);

  struct Case {
    Natural code;
    Natural rgb;
  };
  // Every code that maps to a role returns the Inactive colour: 19 gives 0x445566, not the Active
  // 0x112233. Codes 0, 22, 1000 and the maximum natural give 0.
  const Case cases[] = {{19, 0x445566}, {20, 0x040506}, {10, 0x778899}, {1, 0x123456},  {21, 0x0A0B0C},
                        {0, 0},         {22, 0},        {1000, 0},      {0xFFFFFFFF, 0}};
  for (const Case& c : cases) EXPECT_EQ(Screen::PaletteColor(c.code), c.rgb) << c.code;

  QStyleOption option;
  option.palette = QApplication::palette();
  Natural grid =
      Natural(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &option)) & 0xFFFFFF;
  EXPECT_EQ(Screen::PaletteColor(1001), grid);
}

TEST_F(ScreenTest, PixelMetricsOfTheStyle) {
  QStyle* style = QApplication::style();
  EXPECT_EQ(Screen::PixelMetric(1), Natural(style->pixelMetric(QStyle::PM_DefaultFrameWidth)));
  EXPECT_EQ(Screen::PixelMetric(2), Natural(style->pixelMetric(QStyle::PM_ScrollBarExtent)));
  EXPECT_EQ(Screen::PixelMetric(3), Natural(style->pixelMetric(QStyle::PM_FocusFrameHMargin)));
  // Code 0 answers the same as code 3, the focus frame's horizontal margin.
  EXPECT_EQ(Screen::PixelMetric(0), Screen::PixelMetric(3));
  // A non-zero scroll bar extent keeps the comparisons above from passing on zeros alone.
  EXPECT_GT(Screen::PixelMetric(2), 0u);
}

TEST_F(ScreenTest, MouseEventsBecomeKeys) {
  struct Case {
    QPointF at;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    int x, y, keybutton;
  };
  // Coordinates are rounded half away from zero: 2.5 → 3, −2.5 → −3, 2.49 → 2, 7.5 → 8. Left maps
  // to 1, right to 2 and middle to 3. No button and the back button both map to 1.
  const Case cases[] = {
      {{2.5, -2.5}, Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, 3, -3, 2},
      {{-2.5, 2.5}, Qt::MiddleButton, Qt::ControlModifier, -3, 3, 3},
      {{2.49, -2.49}, Qt::LeftButton, Qt::NoModifier, 2, -2, 1},
      {{0, 0}, Qt::NoButton, Qt::NoModifier, 0, 0, 1},
      {{7.5, 1.5}, Qt::BackButton, Qt::NoModifier, 8, 2, 1},
  };
  for (const Case& c : cases) {
    QMouseEvent event(QEvent::MouseButtonPress, c.at, c.at, c.button, c.button, c.modifiers);
    Key key = Screen_TranslateMouse(Key::MOUSEPRESS, &event);
    EXPECT_EQ(key.GetKey(), Key::MOUSEPRESS);
    EXPECT_EQ(key.GetX(), c.x);
    EXPECT_EQ(key.GetY(), c.y);
    EXPECT_EQ(key.Button(), c.keybutton);
    // Each modifier flag of the event maps to its own key flag.
    EXPECT_EQ(key.Shifted(), c.modifiers.testFlag(Qt::ShiftModifier));
    EXPECT_EQ(key.Controled(), c.modifiers.testFlag(Qt::ControlModifier));
    EXPECT_EQ(key.Alted(), c.modifiers.testFlag(Qt::AltModifier));
  }
}

// This counter is shared by the what's-this test only; the refresh callback increments it on every
// call.
int refreshes = 0;
void Refresh() { ++refreshes; }

TEST_F(ScreenTest, WhatsThisRefreshesEachRegisteredModuleOnce) {
  Screen::AddWhatsThisRefresh(Refresh);
  // Registering the same function twice still gives one refresh on entry, and one removal stops it
  // completely.
  Screen::AddWhatsThisRefresh(Refresh);
  EXPECT_FALSE(Screen::IsInWhatsThisMode());
  Screen::EnterWhatsThis();
  EXPECT_TRUE(Screen::IsInWhatsThisMode());
  EXPECT_EQ(refreshes, 1);
  // The mode is left through Qt directly, so the second EnterWhatsThis starts from outside the
  // mode.
  QWhatsThis::leaveWhatsThisMode();
  Screen::RemoveWhatsThisRefresh(Refresh);
  Screen::EnterWhatsThis();
  EXPECT_EQ(refreshes, 1);
  QWhatsThis::leaveWhatsThisMode();
  // In this process the description of the "txt" extension is empty.
  EXPECT_TRUE(Screen::ExtensionDescription(String("txt")).IsEmpty());
}

// Text from a server may name local files: a style sheet, a device that
// never ends. The layout reads neither.
TEST_F(ScreenTest, TextDocumentsReadNoLocalStyleSheet) {
  WriteFileText(PathOf("big.css"), "body { font-size: 200px; }");
  QString html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" +
                 QString::fromStdString(PathOf("big.css")) + "\"></head><body>x</body></html>";
  // Qt's own document reads it: the test's file does what it should.
  QTextDocument qt;
  qt.setHtml(html);
  // Qt's own document applies the 200-pixel style sheet, which proves the file would make the text
  // tall if it were read.
  ASSERT_GT(qt.size().height(), 150);

  Screen_TextDocument ours;
  ours.setHtml(html);
  // The upper bound shows the sheet was ignored; the lower bound shows the "x" was still laid out.
  EXPECT_LT(ours.size().height(), 50);
  EXPECT_GT(ours.size().height(), 5);
  Screen_TextDocument endless;
  // /dev/zero never reaches an end, so this call returns only if the document does not read the
  // file.
  endless.setHtml("<html><head><link rel=stylesheet href=\"/dev/zero\"></head><body>x</body></html>");
  EXPECT_LT(endless.size().height(), 50);
}

// An image the program does not hold is not looked for on disk either: a
// tall picture file shows nothing, and a FIFO does not wait for a writer.
TEST_F(ScreenTest, TextDocumentsReadNoLocalImage) {
  // The picture is 300 pixels tall, so an image that loaded would push the height far past the
  // bound below.
  QImage tall(10, 300, QImage::Format_RGB32);
  tall.fill(Qt::red);
  ASSERT_TRUE(tall.save(QString::fromStdString(PathOf("tall.png"))));
  const QString html = "<html><body><img src=\"" + QString::fromStdString(PathOf("tall.png")) + "\"></body></html>";
  QTextDocument qt;
  qt.setHtml(html);
  ASSERT_GT(qt.size().height(), 250);

  Screen_TextDocument ours;
  ours.setHtml(html);
  EXPECT_LT(ours.size().height(), 50);
  // Opening a FIFO for reading blocks until a writer appears, so reading this image would hang the
  // test.
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  Screen_TextDocument pipe;
  pipe.setHtml("<html><body><img src=\"" + QString::fromStdString(PathOf("fifo")) + "\">x</body></html>");
  EXPECT_LT(pipe.size().height(), 50);
}

}  // namespace
