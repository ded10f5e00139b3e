// Cursor files as the format table lays them out, written by the test: the
// directory, the first image's header and the two masks; the refusals with
// their warnings, once per content; and the wait and program cursors as one
// entry of the application's override-cursor stack.
#include <gtest/gtest.h>

#include <QBitArray>
#include <QDataStream>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <climits>
#include <string>
#include <vector>

#include "render/screen.h"
#include "render/screen_curfile.h"
#include "support/guiapp.h"
#include "support/pools.h"
#include "support/warnlog.h"

namespace {

// One cursor file; rows of the masks are given from the top, one string a
// row ('1' a set bit), and written bottom row first.
struct CursorFile {
  uint16_t reserved = 0, type = 2, count = 1;
  uint16_t hotx = 0, hoty = 0;
  uint32_t headersize = 40;
  int32_t width = 32, heightfield = 64;
  uint16_t planes = 1, bits = 1;
  uint32_t compression = 0;
  std::vector<std::string> xorrows, androws;  // empty: all zero
  size_t cut = SIZE_MAX;                      // keep only this many bytes

  std::string Bytes() const {
    std::string b;
    auto word = [&](uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    auto dword = [&](uint32_t v) { word(v & 0xFFFF), word(v >> 16); };
    word(reserved), word(type), word(count);
    for (int e = 0; e < std::max<int>(count, 1) && e < 1000; ++e) {
      b += std::string(4, char(e == 0 ? 32 : 7));  // width, height, colours, reserved
      word(e == 0 ? hotx : 9), word(e == 0 ? hoty : 9);
      dword(0x130), dword(0x16);  // ignored
    }
    dword(headersize), dword(uint32_t(width)), dword(uint32_t(heightfield)), word(planes), word(bits);
    dword(compression);
    b += std::string(20, '\0');
    b += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
    const int w = std::max(width, 1), h = std::max(heightfield / 2, 1);
    for (const std::vector<std::string>* rows : {&xorrows, &androws})
      for (int r = h - 1; r >= 0; --r) {
        std::vector<uint8_t> row(size_t((w + 31) / 32 * 4), 0);
        for (int x = 0; x < w && r < int(rows->size()) && x < int((*rows)[size_t(r)].size()); ++x)
          if ((*rows)[size_t(r)][size_t(x)] == '1') row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        b.append(reinterpret_cast<const char*>(row.data()), row.size());
      }
    return b.substr(0, std::min(cut, b.size()));
  }
};

QByteArray Q(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

TEST(ScreenCursorFile, ReadsTheFirstImageOfTheDirectory) {
  // 32 x 32 with the hot spot (3, 4); the bottom row's leftmost pixel white.
  CursorFile file;
  file.hotx = 3, file.hoty = 4;
  file.xorrows.assign(32, "");
  file.xorrows[31] = "1";
  ScreenCursor_Picture picture;
  ASSERT_EQ(Screen_ParseCursor(Q(file.Bytes()), picture), SCREENCURSOR_OK);
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.height, 32);
  EXPECT_EQ(picture.hotx, 3);
  EXPECT_EQ(picture.hoty, 4);
  EXPECT_EQ(picture.pixels[31 * 32], 0xFFFFFFFFu);
  EXPECT_EQ(picture.pixels[0], 0xFF000000u);
  EXPECT_EQ(picture.pixels[31 * 32 + 1], 0xFF000000u);

  // 20 pixels wide, 8 high, two entries: the header right after the 38-byte
  // directory, the first entry's hot spot, rows of one whole word. The four
  // mask pairs in the bottom row, the top row's rightmost pixel white.
  CursorFile wide;
  wide.width = 20, wide.heightfield = 16, wide.count = 2, wide.hotx = 5, wide.hoty = 6;
  wide.xorrows.assign(8, "");
  wide.androws.assign(8, "");
  wide.xorrows[7] = "0101";
  wide.androws[7] = "0011";
  wide.xorrows[0] = "00000000000000000001";
  const std::string bytes = wide.Bytes();
  ASSERT_EQ(bytes.size(), 38u + 40 + 8 + 2 * 8 * 4);
  ASSERT_EQ(Screen_ParseCursor(Q(bytes), picture), SCREENCURSOR_OK);
  EXPECT_EQ(picture.width, 20);
  EXPECT_EQ(picture.height, 8);
  EXPECT_EQ(picture.hotx, 5);
  EXPECT_EQ(picture.hoty, 6);
  const uint32_t* bottom = picture.pixels.data() + 7 * 20;
  EXPECT_EQ(bottom[0], 0xFF000000u);  // AND 0, XOR 0
  EXPECT_EQ(bottom[1], 0xFFFFFFFFu);  // AND 0, XOR 1
  EXPECT_EQ(bottom[2], 0x00FFFFFFu);  // AND 1, XOR 0
  EXPECT_EQ(bottom[3], 0x7F7F7F7Fu);  // AND 1, XOR 1
  EXPECT_EQ(picture.pixels[19], 0xFFFFFFFFu);
  EXPECT_EQ(picture.pixels[18], 0xFF000000u);
}

TEST(ScreenCursorFile, ReadsAMaskBottomRowFirstTopBitLeftmost) {
  // 33 pixels wide: two words a row. The first row read is the bottom row.
  const char bytes[] = {'\x80', 0, 0, 0, '\x80', 0, 0, 0,   // bottom row: pixels 0 and 32
                        0,      0, 0, 1, 0,      0, 0, 0};  // top row: pixel 31
  QByteArray data(bytes, sizeof bytes);
  QDataStream stream(data);
  QBitArray bits = Screen_ReadBitmap(33, 2, stream);
  EXPECT_EQ(stream.status(), QDataStream::Ok);
  ASSERT_EQ(bits.size(), 66);
  for (int i = 0; i < 66; ++i) EXPECT_EQ(bits.testBit(i), i == 31 || i == 33 || i == 65) << i;

  QByteArray shorter(bytes, sizeof bytes - 1);
  QDataStream cut(shorter);
  Screen_ReadBitmap(33, 2, cut);
  EXPECT_EQ(cut.status(), QDataStream::ReadPastEnd);
}

class ScreenCursorTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
  }
  std::string Write(const std::string& name, const CursorFile& file) {
    WriteFileText(PathOf(name), file.Bytes());
    return PathOf(name);
  }
};

TEST_F(ScreenCursorTest, RefusalsWarnOncePerContentAndGiveTheArrow) {
  const char* ICONDIR = "Cursor ICONDIR wrong!";
  const char* HEADER = "Cursor BITMAPINFOHEADER wrong!";
  const char* BITMAPS = "Cursor - cannot read bitmaps";
  struct Case {
    const char* what;
    void (*change)(CursorFile&);
    const char* warning;
  } cases[] = {
      {"reserved", [](CursorFile& f) { f.reserved = 1; }, ICONDIR},
      {"type", [](CursorFile& f) { f.type = 1; }, ICONDIR},
      {"count 0", [](CursorFile& f) { f.count = 0; }, ICONDIR},
      {"directory past the end", [](CursorFile& f) { f.count = 2, f.cut = 30; }, ICONDIR},
      {"empty", [](CursorFile& f) { f.cut = 0; }, ICONDIR},
      {"header size 41", [](CursorFile& f) { f.headersize = 41; }, HEADER},
      {"32 bits per pixel", [](CursorFile& f) { f.bits = 32; }, HEADER},
      {"two planes", [](CursorFile& f) { f.planes = 2; }, HEADER},
      {"compressed", [](CursorFile& f) { f.compression = 1; }, HEADER},
      {"negative width", [](CursorFile& f) { f.width = -32; }, HEADER},
      {"width 0", [](CursorFile& f) { f.width = 0; }, HEADER},
      {"width 4,096", [](CursorFile& f) { f.width = 4096; }, HEADER},
      {"odd height", [](CursorFile& f) { f.heightfield = 63; }, HEADER},
      {"height 0", [](CursorFile& f) { f.heightfield = 0; }, HEADER},
      {"height 1,024", [](CursorFile& f) { f.heightfield = 1024; }, HEADER},
      {"header cut short", [](CursorFile& f) { f.cut = 22 + 30; }, HEADER},
      {"colour table cut short", [](CursorFile& f) { f.cut = 22 + 44; }, BITMAPS},
      {"masks cut short", [](CursorFile& f) { f.cut = 22 + 48 + 2 * 32 * 4 - 1; }, BITMAPS},
  };
  size_t expected = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorFile file;
    c.change(file);
    const std::string path = Write("refused" + std::to_string(n++) + ".cur", file);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Screen_GetCursor(path).shape(), Qt::ArrowCursor);
    std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_EQ(warnings.size(), ++expected);
    EXPECT_EQ(warnings.back(), c.warning);
  }
  // The same bytes under another name: the cached arrow, no new warning.
  CursorFile again;
  again.type = 1;
  EXPECT_EQ(Screen_GetCursor(Write("again.cur", again)).shape(), Qt::ArrowCursor);
  EXPECT_EQ(LoggedWarnings().size(), expected);

  // A file that cannot be read is looked at every time.
  const std::string missing = PathOf("missing.cur");
  EXPECT_EQ(Screen_GetCursor(missing).shape(), Qt::ArrowCursor);
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_EQ(warnings.size(), expected + 1);
  EXPECT_EQ(warnings.back(), "Setup Error: Cannot read cursor file " + missing);
}

TEST_F(ScreenCursorTest, ACursorFileBecomesItsPictureWithTheHotSpot) {
  CursorFile file;
  file.hotx = 3, file.hoty = 4;
  file.xorrows.assign(32, "");
  file.xorrows[31] = "1";
  file.androws.assign(32, std::string(32, '1'));
  file.androws[31][0] = '0';
  QCursor cursor = Screen_GetCursor(Write("one.cur", file));
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(3, 4));
  QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(32, 32));
  EXPECT_EQ(image.pixel(0, 31), 0xFFFFFFFFu);
  EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
  EXPECT_TRUE(LoggedWarnings().empty());
}

// The override-cursor stack as the program sees it: none, the wait cursor,
// or one of two program cursors told apart by their hot spots.
TEST_F(ScreenCursorTest, BusyAndProgramCursorsKeepOneEntry) {
  CursorFile a, b;
  a.hotx = a.hoty = 1;
  b.hotx = b.hoty = 2;
  const std::string pa = Write("a.cur", a), pb = Write("b.cur", b);
  auto shown = [] {
    const QCursor* c = QGuiApplication::overrideCursor();
    if (!c) return std::string("-");
    if (c->shape() == Qt::WaitCursor) return std::string("wait");
    if (c->shape() != Qt::BitmapCursor) return std::string("other");
    return std::string(c->hotSpot() == QPoint(1, 1) ? "a" : c->hotSpot() == QPoint(2, 2) ? "b" : "?");
  };
  // Each step and the cursor shown after it.
  struct Step {
    const char* call;
    const char* shown;
  };
  const std::vector<std::vector<Step>> sequences = {
      {{"a", "a"}, {"a", "a"}},
      {{"a", "a"}, {"b", "b"}, {"clear", "-"}},
      {{"a", "a"}, {"busy", "wait"}, {"idle", "a"}},
      {{"busy", "wait"}, {"a", "wait"}, {"b", "wait"}, {"idle", "b"}},
      {{"a", "a"}, {"busy", "wait"}, {"b", "wait"}, {"idle", "b"}},
      {{"a", "a"}, {"busy", "wait"}, {"clear", "wait"}, {"idle", "-"}},
      {{"busy", "wait"}, {"busy", "wait"}, {"clear", "wait"}, {"idle", "-"}, {"idle", "-"}},
      {{"clear", "-"}, {"idle", "-"}, {"a", "a"}, {"clear", "-"}, {"clear", "-"}},
  };
  int row = 0;
  for (const std::vector<Step>& sequence : sequences) {
    SCOPED_TRACE("sequence " + std::to_string(row++));
    for (const Step& step : sequence) {
      const std::string call = step.call;
      if (call == "a" || call == "b")
        Screen::SetOverrideCursor(call == "a" ? pa : pb);
      else if (call == "clear")
        Screen::ClearOverrideCursor();
      else
        Screen::SetBusy(call == "busy");
      EXPECT_EQ(shown(), step.shown) << "after " << call;
    }
    // Back to nothing: a second entry of ours would be left showing.
    Screen::SetBusy(false);
    Screen::ClearOverrideCursor();
    EXPECT_EQ(shown(), "-");
  }
  EXPECT_TRUE(LoggedWarnings().empty());
}

// Without a widget application object nothing of the cursors is touched.
TEST(ScreenCursorWindowless, DoesNothing) {
  StartPools();
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  Screen::SetBusy(true);
  Screen::SetOverrideCursor("/nonexistent.cur");
  Screen::ClearOverrideCursor();
  Screen::SetBusy(false);
  EXPECT_TRUE(LoggedWarnings().empty());
}

}  // namespace
