// The text browser and the label over a whole program: the browser's
// assembled HTML, its link keys and its untouched scroll position; the
// label's link, elision, captions and wrapping; and that neither reads a
// local file its HTML names.
#include "render/control_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include "linefix.h"
#include "main/runstate.h"
#include "render/control_box.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlBrowserTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LineProgram(false)));
  }
};

Control_TextBrowserInstance& MakeBrowser(LineScene& scene, Natural n) {
  scene.types[n] = 28;
  return static_cast<Control_TextBrowserInstance&>(scene.Create(n, 300, 200));
}

Control_LabelInstance& MakeLabel(LineScene& scene, Natural n, Natural flags, const std::string& text,
                                 int w = 200) {
  scene.types[n] = 8;
  scene.flags[n] = flags;
  scene.labels[n] = text;
  return static_cast<Control_LabelInstance&>(scene.Create(n, w, 40));
}

// The test's directory (the program runs in it).
std::string TestDir() { return QDir::currentPath().toStdString(); }

// The first point of the viewport over a link.
QPoint LinkPoint(QTextBrowser& browser) {
  for (int y = 0; y < browser.viewport()->height(); y += 2)
    for (int x = 0; x < browser.viewport()->width(); x += 2)
      if (!browser.anchorAt(QPoint(x, y)).isEmpty()) return QPoint(x + 1, y + 1);
  ADD_FAILURE() << "no link shown";
  return QPoint();
}

// The entries joined without separators, else the label; an unchanged text
// leaves the document (and its scroll position) alone.
TEST_F(ControlBrowserTest, TheBrowserShowsTheProgramsEntries) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.children[1] = {0, 0, 0};
    std::vector<std::string> entries = {"<p>one", "</p><p>two", "</p>"};
    for (int i = 0; i < 60; i++) entries[1] += "<br>line";
    scene.labelat = [&entries](Natural, Natural d) {
      return d <= entries.size() ? entries[d - 1] : std::string();
    };
    scene.labels[1] = "the label";
    Control_TextBrowserInstance& browser = MakeBrowser(scene, 1);
    EXPECT_EQ(browser.label, QString::fromStdString(entries[0] + entries[1] + entries[2]));
    EXPECT_TRUE(browser.toPlainText().startsWith("one\ntwo"));
    browser.verticalScrollBar()->setValue(40);
    scene.TouchAll(1);
    scene.Settle();
    EXPECT_EQ(browser.verticalScrollBar()->value(), 40);
    scene.children[1] = {};
    scene.TouchAll(1);
    scene.Settle();
    EXPECT_EQ(browser.toPlainText(), "the label");
    const QImage shot = GuiApp_Grab(&browser, QString::fromStdString(TestDir() + "/browser.png"));
    // The text is drawn: some dark pixels on the light page.
    int dark = 0;
    for (int y = 0; y < shot.height(); y++)
      for (int x = 0; x < shot.width(); x++) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
  });
}

// A clicked link reaches the program as the encoded URL; the browser keeps
// its document and counts nothing pending.
TEST_F(ControlBrowserTest, ALinkClickSendsTheEncodedUrl) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.labels[2] = "<p><a href=\"http://example.org/a b?q=\xc3\xbc\">link</a> text</p>";
    Control_TextBrowserInstance& browser = MakeBrowser(scene, 2);
    scene.calls.clear();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, LinkPoint(browser));
    scene.Settle();
    EXPECT_THAT(scene.Calls(),
                ElementsAre("Control_ChangeText ((2,1),\"http://example.org/a%2520b?q=%25C3%25BC\")"))
        << "(the log quotes the text and writes % as %25)";
    EXPECT_TRUE(browser.source().isEmpty());
    EXPECT_EQ(browser.toPlainText(), "link text");
    EXPECT_FALSE(browser.Pending());
  });
}

// A link label shows its escaped, bold text as one link in the program's
// style and triggers the control; with 0x400 the desktop has the link.
TEST_F(ControlBrowserTest, ALinkLabelIsOneLink) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.icons[3] = "color: #FF0000";
    Control_LabelInstance& bold = MakeLabel(scene, 3, 0x300, "a<b & c");
    EXPECT_EQ(bold.text(), "<html><a href=open() style=\"color: #FF0000\"><b>a&lt;b &amp; c</b></a></html>");
    Control_LabelInstance& plain = MakeLabel(scene, 4, 0x100, "open");
    EXPECT_EQ(plain.text(), "<html><a href=open()>open</a></html>");
    const QImage shot = GuiApp_Grab(&bold, QString::fromStdString(TestDir() + "/linklabel.png"));
    int red = 0;
    for (int y = 0; y < shot.height(); y++)
      for (int x = 0; x < shot.width(); x++) {
        const QColor c = shot.pixelColor(x, y);
        red += c.red() > 180 && c.green() < 100 && c.blue() < 100;
      }
    EXPECT_GT(red, 5) << "the link's style colours the text";
    scene.calls.clear();
    for (Control_LabelInstance* label : {&bold, &plain}) {
      QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));
      scene.Settle();
    }
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (3,TRIGGER)", "Control_Consume (4,TRIGGER)"));
    Control_LabelInstance& desktop = MakeLabel(scene, 5, 0x500, "open");
    scene.calls.clear();
    QTest::mouseClick(&desktop, Qt::LeftButton, {}, QPoint(3, desktop.height() / 2));
    scene.Settle();
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// A flexible label narrower than its text is elided with the whole text as
// tool tip, which the program's tip replaces; once it fits, the automatic
// tip goes.
TEST_F(ControlBrowserTest, AFlexibleLabelElidesToItsWidth) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    const std::string text = "A rather long text that does not fit";
    Control_LabelInstance& label = MakeLabel(scene, 6, 0x40, text, 80);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_EQ(label.toolTip(), QString::fromStdString(text));
    EXPECT_EQ(label.sizeHint().width(), label.fullwidth);
    EXPECT_LE(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance("..."));
    GuiApp_Grab(&label, QString::fromStdString(TestDir() + "/elided.png"));
    scene.tooltips[6] = "Program's tip";
    scene.TouchAll(6);
    scene.Settle();
    EXPECT_EQ(label.toolTip(), "Program's tip");
    scene.tooltips.erase(6);
    scene.TouchAll(6);
    scene.Settle();
    EXPECT_EQ(label.toolTip(), QString::fromStdString(text));
    label.window()->resize(label.fullwidth + 50, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), QString::fromStdString(text));
    EXPECT_EQ(label.toolTip(), "");
  });
}

// Caption labels of one group take the widest caption's width; a wrapping
// label asks for the height its text needs at its width.
TEST_F(ControlBrowserTest, CaptionsShareTheirWidthAndWrappingLabelsTheirHeight) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.types[10] = 2;
    scene.children[10] = {11, 12, 13};
    for (Natural n : {11, 12}) scene.types[n] = 8, scene.flags[n] = 0x20;
    scene.labels[11] = "Name";
    scene.labels[12] = "A much longer caption";
    scene.types[13] = 8;
    scene.flags[13] = 0x10;
    scene.labels[13] = std::string(40, 'w') + " " + std::string(40, 'w') + " words that wrap";
    Control_Instance& box = scene.Create(10, 150, 300);
    auto& short_ = static_cast<Control_LabelInstance&>(*ControlScene::Find(11));
    auto& long_ = static_cast<Control_LabelInstance&>(*ControlScene::Find(12));
    const int widest = long_.QLabel::minimumSizeHint().width();
    EXPECT_GT(widest, short_.QLabel::minimumSizeHint().width());
    EXPECT_EQ(short_.sizeHint().width(), widest);
    EXPECT_EQ(long_.sizeHint().width(), widest);
    EXPECT_EQ(short_.minimumSizeHint().width(), widest);
    auto& wrapping = static_cast<Control_LabelInstance&>(*ControlScene::Find(13));
    EXPECT_EQ(wrapping.minimumSizeHint().height(), wrapping.heightForWidth(wrapping.width()));
    EXPECT_GT(wrapping.minimumSizeHint().height(), 2 * wrapping.fontMetrics().height());
    GuiApp_Grab(&box.Widget(), QString::fromStdString(TestDir() + "/captions.png"));
  });
}

// Captions directly in a caption-aligning box align among themselves, not
// with a caption outside it.
TEST_F(ControlBrowserTest, ACaptionBoxAlignsItsOwnCaptions) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    Control_SetKind(2, Control_MakeBox);
    p.Start();
    scene.types[40] = 2;
    scene.children[40] = {41, 42};
    scene.types[41] = 8, scene.flags[41] = 0x20, scene.labels[41] = "A";
    scene.types[42] = 2, scene.flags[42] = 0x20;
    scene.children[42] = {43, 44};
    scene.types[43] = 8, scene.flags[43] = 0x20, scene.labels[43] = "Name";
    scene.types[44] = 8, scene.flags[44] = 0x20, scene.labels[44] = "A much longer caption";
    scene.Create(40, 300, 200);
    auto width = [](Natural n) {
      return static_cast<Control_LabelInstance&>(*ControlScene::Find(n)).sizeHint().width();
    };
    auto own = [](Natural n) {
      return static_cast<Control_LabelInstance&>(*ControlScene::Find(n)).QLabel::minimumSizeHint().width();
    };
    EXPECT_EQ(width(43), own(44));
    EXPECT_EQ(width(44), own(44));
    EXPECT_EQ(width(41), own(41));
  });
}

// The program's images by name, as its image sections give them (one
// section each).
std::map<std::string, std::string> Browser_images;

Recno_Ref ImageSections(const String& url) {
  const bool known = Browser_images.count(std::string(url.Str() ? url.Str() : "", url.Length())) > 0;
  return Control_Natural(known ? 1 : 0);
}

Recno_Ref ImageSection(const String& url, Natural) {
  const std::string bytes = Browser_images[std::string(url.Str() ? url.Str() : "", url.Length())];
  return Control_state.string->CreateString(String(bytes.data(), uint32_t(bytes.size())));
}

// The colour in the middle of the image the browser shows at its top left.
QColor ShownImageColour(Control_TextBrowserInstance& browser) {
  const QImage shot = GuiApp_Grab(browser.viewport(), QDir::current().filePath("image.png"));
  for (int y = 0; y < 40 && y < shot.height(); y++)
    for (int x = 0; x < 40 && x < shot.width(); x++) {
      const QColor c = shot.pixelColor(x, y);
      if (c.saturation() > 200) return c;
    }
  return QColor();
}

// An image the HTML names comes from the program's images, once per name;
// when its bytes change the next update shows the new picture.
TEST_F(ControlBrowserTest, ImagesComeFromTheProgramAndFollowItsChanges) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    Run_state.calls.imagesectioncount = ImageSections;
    Run_state.calls.imagesectioncontent = ImageSection;
    Browser_images["star"] = KindFix_Png(16, 16, Qt::red);
    scene.labels[30] = "<p><img src=\"star\"> <img src=\"missing\"></p>";
    Control_TextBrowserInstance& browser = MakeBrowser(scene, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownImageColour(browser), QColor(Qt::red));
    EXPECT_EQ(browser.images.Size(), 2);
    EXPECT_EQ(browser.images.Kept(QUrl("star")).toByteArray().toStdString(), Browser_images["star"]);
    EXPECT_FALSE(browser.images.Kept(QUrl("missing")).isValid());
    Browser_images["star"] = KindFix_Png(16, 16, Qt::blue);
    scene.TouchAll(30);
    scene.Settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownImageColour(browser), QColor(Qt::blue));
    EXPECT_EQ(browser.images.Kept(QUrl("star")).toByteArray().toStdString(), Browser_images["star"]);
  });
}

// HTML naming a FIFO as style sheet and image: the browser and label return
// at once and show the text; the label warns of what it left out.
TEST_F(ControlBrowserTest, NoLocalFileIsRead) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    const std::string fifo = TestDir() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string html = "<html><head><link rel=stylesheet href=\"" + fifo +
                             "\"></head><body>shown<img src=\"" + fifo + "\"><img src=\"file://" + fifo +
                             "\"><p style=\"background-image: url(" + fifo + ")\">more</p></body></html>";
    scene.labels[20] = html;
    Control_TextBrowserInstance& browser = MakeBrowser(scene, 20);
    EXPECT_TRUE(browser.toPlainText().startsWith("shown"));
    Control_LabelInstance& label = MakeLabel(scene, 21, 0, html);
    EXPECT_FALSE(label.text().contains(QString::fromStdString(fifo)));
    EXPECT_TRUE(label.text().contains("shown"));
    GuiApp_Grab(&label, QString::fromStdString(TestDir() + "/fifolabel.png"));
    // Once each, not on every update.
    scene.TouchAll(21);
    scene.Settle();
    std::vector<std::string> warnings;
    for (const std::string& w : LoggedWarnings())
      if (w.rfind("Label ", 0) == 0) warnings.push_back(w);
    ASSERT_EQ(warnings.size(), 4u) << testing::PrintToString(warnings);
    for (const std::string& w : warnings)
      EXPECT_THAT(w, testing::StartsWith("Label 21: local reference in <"));
  });
}

}  // namespace
