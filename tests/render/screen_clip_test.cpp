// The clipboard as the program reads it: pages of the PNG image, the text's
// first 32,768 bytes, the text and HTML flavours of put and append, the
// toolkit's numbering and the restart of the system value columns; in-process
// on the offscreen platform, and between processes under Xvfb.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <random>

#include "main/runstate.h"
#include "render/screen.h"
#include "runtime/cliphook.h"
#include "support/guiapp.h"
#include "support/pools.h"
#include "support/xvfb.h"
#include "util/startup.h"

namespace {

std::string Text(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

QImage Noise(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
  return image;
}

// The pages of the image, joined again.
QByteArray Pages() {
  QByteArray joined;
  for (unsigned p = 0; p < Screen::ClipboardImagePageSize(); ++p) {
    String page = Screen::GetImageFromClipboard(p);
    joined.append(page.Str(), page.Length());
  }
  return joined;
}

class StartCounter : public Startable {
 public:
  void Start() override { ++starts; }
  int starts = 0;
};

class ScreenClipTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
    Screen_InstallServiceHooks();
  }
  void TearDown() override {
    Screen_RemoveServiceHooks();
    FrameTest::TearDown();
  }
};

TEST_F(ScreenClipTest, AnImageIsReadInPagesThatDecodeToItsPixels) {
  const QImage noise = Noise(160);
  QGuiApplication::clipboard()->setImage(noise);
  Screen::UpdateClipboard();

  ASSERT_TRUE(Screen::HasClipboardImage());
  EXPECT_FALSE(Screen::HasClipboardText());
  const QByteArray png = Pages();
  ASSERT_GT(png.size(), 65536);
  ASSERT_EQ(Screen::ClipboardImagePageSize(), 3u);
  EXPECT_EQ(Screen::GetImageFromClipboard(0).Length(), 32768u);
  EXPECT_EQ(Screen::GetImageFromClipboard(2).Length(), uint32_t(png.size() - 65536));
  EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_RGB32), noise);
  // Past the last page there is nothing.
  EXPECT_EQ(Screen::GetImageFromClipboard(3).Length(), 0u);
  EXPECT_EQ(Screen::GetImageFromClipboard(0xFFFFFFFFu).Length(), 0u);

  // The toolkit's numbering: pages 1 to 3, the text at 1,000,001.
  EXPECT_EQ(SystemClipboard_IsFull(), 1000003u);
  EXPECT_EQ(Text(SystemClipboard_Content(1)), Text(Screen::GetImageFromClipboard(0)));
  EXPECT_EQ(Text(SystemClipboard_Content(3)), Text(Screen::GetImageFromClipboard(2)));
  EXPECT_EQ(SystemClipboard_Content(4).Length(), 0u);
  EXPECT_EQ(SystemClipboard_Content(0).Length(), 0u);
  EXPECT_EQ(SystemClipboard_Content(1000001).Length(), 0u);

  // Text beside the image.
  QMimeData* both = new QMimeData;
  both->setImageData(noise);
  both->setText("beside");
  QGuiApplication::clipboard()->setMimeData(both);
  Screen::UpdateClipboard();
  EXPECT_EQ(SystemClipboard_IsFull(), 2000003u);
  EXPECT_EQ(Text(SystemClipboard_Content(1000001)), "beside");
}

TEST_F(ScreenClipTest, LongTextReadsAsItsFirstPage) {
  std::string text(40000, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
  SystemClipboard_Put(StdString(text.data(), text.size()));

  ASSERT_TRUE(Screen::HasClipboardText());
  EXPECT_FALSE(Screen::HasClipboardImage());
  EXPECT_EQ(Text(Screen::GetTextFromClipboard()), text.substr(0, 32768));
  EXPECT_EQ(SystemClipboard_IsFull(), 1u);
  EXPECT_EQ(Text(SystemClipboard_Content(1)), text.substr(0, 32768));
  EXPECT_EQ(SystemClipboard_Content(2).Length(), 0u);

  QGuiApplication::clipboard()->clear();
  Screen::UpdateClipboard();
  EXPECT_EQ(SystemClipboard_IsFull(), 0u);
  EXPECT_EQ(SystemClipboard_Content(1).Length(), 0u);
}

TEST_F(ScreenClipTest, PutAndAppendSplitAtTheFirstNul) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  SystemClipboard_Put(StdString("text\0<b>x</b>", 13));
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "text");
  EXPECT_TRUE(data->hasHtml());
  EXPECT_EQ(data->html(), "<b>x</b>");
  EXPECT_EQ(Text(Screen::GetTextFromClipboard()), "text");

  // Extending both flavours; a second NUL belongs to the HTML.
  Screen::AppendToClipboard(std::string_view("+t\0<i>y</i>\0z", 13));
  data = clipboard->mimeData();
  EXPECT_EQ(data->text(), "text+t");
  EXPECT_EQ(data->html(), QString::fromUtf8("<b>x</b><i>y</i>\0z", 18));

  // A plain append leaves the text alone.
  SystemClipboard_Append(StdString("é!"));
  data = clipboard->mimeData();
  EXPECT_EQ(data->text(), QString::fromUtf8("text+té!"));
  EXPECT_FALSE(data->hasHtml());
  EXPECT_EQ(Text(Screen::GetTextFromClipboard()), "text+té!");

  // Without a NUL, a put is plain text too.
  Screen::PutToClipboard("plain");
  EXPECT_FALSE(clipboard->mimeData()->hasHtml());
  EXPECT_EQ(clipboard->text(), "plain");
}

TEST_F(ScreenClipTest, EveryUpdateRestartsTheValueColumns) {
  StartCounter counter;
  Startable::Step();
  Screen::PutToClipboard("one");
  EXPECT_TRUE(Startable::StartRequested());
  Startable::Step();
  EXPECT_EQ(counter.starts, 1);

  // The application object's slot updates only while the run is running.
  Run_state.running = true;
  QGuiApplication::clipboard()->setText("two");
  Run_state.running = false;
  EXPECT_EQ(Text(Screen::GetTextFromClipboard()), "two");
  Startable::Step();
  EXPECT_EQ(counter.starts, 2);

  QGuiApplication::clipboard()->setText("three");
  EXPECT_EQ(Text(Screen::GetTextFromClipboard()), "two");
}

// A windowless run has no clipboard: nothing is read or written, and the
// built-ins without hooks answer as an empty clipboard.
TEST(ScreenClipWindowless, TouchesNoClipboard) {
  StartPools();
  AutoUnlocker<String> frame;
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  Screen::PutToClipboard(std::string_view("a\0b", 3));
  Screen::AppendToClipboard("c");
  Screen::UpdateClipboard();
  EXPECT_FALSE(Screen::HasClipboardText());
  EXPECT_EQ(SystemClipboard_IsFull(), 0u);
  EXPECT_EQ(SystemClipboard_Content(1).Length(), 0u);
  SystemClipboard_Put(StdString("x"));
}

// Between processes, through a real X server.
class ScreenClipXTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
    GuiApp_Start("xcb");
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  }
};

TEST_F(ScreenClipXTest, OtherProgramsReadBothFlavoursAndTheSlotReadsTheirImage) {
  Screen::PutToClipboard(std::string_view("plain é\0<b>bold</b>", 20));
  int exit = 0;
  QByteArray html = Xvfb_Run("xclip", {"-o", "-selection", "clipboard", "-t", "text/html"}, {}, &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(html, "<b>bold</b>");
  QByteArray text = Xvfb_Run("xclip", {"-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, {}, &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(text, "plain é");

  // Another program takes the clipboard with a PNG: the slot fills the image
  // buffer while the run is running.
  const QImage noise = Noise(40);
  const std::string file = PathOf("noise.png");
  ASSERT_TRUE(noise.save(QString::fromStdString(file), "PNG"));
  Run_state.running = true;
  Xvfb_Run("xclip", {"-i", "-selection", "clipboard", "-t", "image/png", QString::fromStdString(file)}, {},
           &exit);
  EXPECT_EQ(exit, 0);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Screen::HasClipboardImage()) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  Run_state.running = false;
  ASSERT_TRUE(Screen::HasClipboardImage());
  EXPECT_FALSE(Screen::HasClipboardText());
  EXPECT_EQ(QImage::fromData(Pages()).convertToFormat(QImage::Format_RGB32), noise);
}

}  // namespace
