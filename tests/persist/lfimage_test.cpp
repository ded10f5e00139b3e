// The image built-ins: sizes and formats from a file's or a string's
// header, and TransformImage's eight modes on images made and read back by
// Python's imaging library (an outside oracle).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lffix.h"
#include "persist/lowfile.h"
#include "support/warnlog.h"

namespace {

class LowFileImageTest : public BlindFileServiceTest {};

// Four bands of 100 x 200 (or 200 x 100) pixels: red, green, blue, yellow,
// left to right (or top to bottom), opaque, in a PNG with alpha.
void MakeBands(const std::string& path, bool tall) {
  std::string script =
      "from PIL import Image\n"
      "tall = " +
      std::string(tall ? "True" : "False") +
      "\n"
      "im = Image.new(\"RGBA\", (200, 400) if tall else (400, 200))\n"
      "colours = [(255,0,0,255), (0,255,0,255), (0,0,255,255), (255,255,0,255)]\n"
      "for i, c in enumerate(colours):\n"
      "    box = (0, i*100, 200, i*100+100) if tall else (i*100, 0, i*100+100, 200)\n"
      "    im.paste(c, box)\n"
      "im.save(\"" +
      path +
      "\")\n"
      "print(\"ok\")\n";
  ASSERT_EQ(Python(script), "ok\n");
}

// Format, size and the pixels at points, as Python reads them: "R,G,B,A"
// per point, "clear" for a fully transparent one, a letter for the band
// colours.
std::string Read(const std::string& path, const std::vector<std::pair<int, int>>& points) {
  std::string list;
  for (auto [x, y] : points) list += "(" + std::to_string(x) + "," + std::to_string(y) + "),";
  std::string script =
      "from PIL import Image\n"
      "im = Image.open(\"" +
      path +
      "\")\n"
      "out = [im.format, \"%dx%d\" % im.size]\n"
      "rgba = im.convert(\"RGBA\")\n"
      "names = {(255,0,0):\"R\", (0,255,0):\"G\", (0,0,255):\"B\", (255,255,0):\"Y\"}\n"
      "for p in [" +
      list +
      "]:\n"
      "    r, g, b, a = rgba.getpixel(p)\n"
      "    out.append(\"clear\" if a == 0 else names.get((r, g, b), \"%d,%d,%d,%d\" % (r, g, b, a)))\n"
      "print(\" \".join(out), end=\"\")\n";
  return Python(script);
}

TEST_F(LowFileImageTest, ModesPlaceTheScaledImageInTheBox) {
  MakeBands(PathOf("wide.png"), false);
  MakeBands(PathOf("tall.png"), true);
  struct Case {
    const char* source;
    Natural mode;
    std::vector<std::pair<int, int>> points;
    const char* expected;
  };
  const std::vector<std::pair<int, int>> ACROSS = {{12, 50}, {37, 50}, {62, 50}, {87, 50}};
  const std::vector<std::pair<int, int>> HALVES = {{25, 50}, {75, 50}};
  for (const Case& c : {
           Case{"wide.png", 1, ACROSS, "PNG 100x100 R G B Y"},
           Case{"wide.png", 2, HALVES, "PNG 100x100 B Y"},  // the right-hand columns
           Case{"wide.png", 0, HALVES, "PNG 100x100 B Y"},
           Case{"wide.png",
                3,
                {{25, 50}, {75, 50}, {25, 5}, {75, 95}},
                "PNG 100x100 G B G B"},                     // columns 50-149
           Case{"wide.png", 4, HALVES, "PNG 100x100 R G"},  // the top-left part
           // Fitting: 100 x 50 at the bottom, in the middle (rows 25-74), at the top.
           Case{"wide.png", 5, {{12, 75}, {87, 75}, {50, 25}, {50, 49}}, "PNG 100x100 R Y clear clear"},
           Case{"wide.png", 8, {{12, 75}, {50, 25}}, "PNG 100x100 R clear"},
           Case{"wide.png",
                6,
                {{12, 50}, {87, 50}, {50, 10}, {50, 24}, {50, 75}, {50, 90}},
                "PNG 100x100 R Y clear clear clear clear"},
           Case{"wide.png", 6, {{12, 26}, {87, 73}}, "PNG 100x100 R Y"},
           Case{"wide.png", 7, {{12, 25}, {50, 75}}, "PNG 100x100 R clear"},
           // A tall source covers by its width and fits by its height.
           Case{"tall.png", 3, {{50, 25}, {50, 75}}, "PNG 100x100 G B"},
           Case{"tall.png", 6, {{50, 12}, {50, 87}, {10, 50}, {90, 50}}, "PNG 100x100 R Y clear clear"},
       }) {
    SCOPED_TRACE(std::string(c.source) + " mode " + std::to_string(c.mode));
    LowFile::TransformImage(S(c.source), S("out.png"), 100, 100, c.mode);
    EXPECT_EQ(Read(PathOf("out.png"), c.points), c.expected);
  }
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(LowFileImageTest, TheSourceFormatIsKeptFromItsContent) {
  MakeBands(PathOf("wide.png"), false);
  // A PNG named as a JPEG is written as a PNG.
  ASSERT_EQ(rename("wide.png", "wide.jpg"), 0);
  LowFile::TransformImage(S("wide.jpg"), S("out.jpg"), 40, 20, 1);
  EXPECT_EQ(Read(PathOf("out.jpg"), {{5, 10}}), "PNG 40x20 R");
  ASSERT_EQ(Python("from PIL import Image\n"
                   "Image.new(\"RGB\", (40, 20), (0, 0, 255)).save(\"" +
                   PathOf("b.bmp") + "\")\n"),
            "");
  mode_t mask = umask(0);
  LowFile::TransformImage(S("b.bmp"), S("out.bmp"), 20, 20, 6);
  umask(mask);
  // Without alpha the padding is black.
  EXPECT_EQ(Read(PathOf("out.bmp"), {{10, 0}, {10, 10}}), "BMP 20x20 0,0,0,255 B");
  // A new image file gets the mode of every file the program names.
  struct stat st;
  ASSERT_EQ(stat("out.bmp", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(LowFileImageTest, AnUnreadableSourceWarnsAndWritesNothing) {
  WriteFileText("text.png", "not an image");
  LowFile::TransformImage(S("text.png"), S("out.png"), 10, 10, 3);
  LowFile::TransformImage(S("missing.png"), S("out.png"), 10, 10, 3);
  EXPECT_FALSE(FileExists("out.png"));
  // A destination that is not a regular file is not written (a FIFO would
  // wait for a reader).
  MakeBands(PathOf("wide.png"), false);
  ASSERT_EQ(mkfifo("fifo.png", 0664), 0);
  alarm(20);
  LowFile::TransformImage(S("wide.png"), S("fifo.png"), 10, 10, 3);
  alarm(0);
  EXPECT_EQ(LoggedWarnings(), (std::vector<std::string>{"TransformImage - cannot read image text.png",
                                                        "TransformImage - cannot read image missing.png",
                                                        "TransformImage - cannot write image fifo.png"}));
}

TEST_F(LowFileImageTest, SizesAndFormatsFromHeaders) {
  MakeBands(PathOf("wide.png"), false);
  ASSERT_EQ(rename("wide.png", "wide.jpg"), 0);
  WriteFileText("text", "not an image");
  ReadingSegment();
  EXPECT_EQ(LowFile::ImageWidth(S("wide.jpg")), 400u);
  EXPECT_EQ(LowFile::ImageHeight(S("wide.jpg")), 200u);
  EXPECT_EQ(T(LowFile::ImageFormat(S("wide.jpg"))), "png");
  for (const char* bad : {"text", "missing", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(LowFile::ImageWidth(S(bad)), 0u);
    EXPECT_EQ(LowFile::ImageHeight(S(bad)), 0u);
    EXPECT_TRUE(LowFile::ImageFormat(S(bad)).IsNull());
  }
  std::string bytes = ReadFileText("wide.jpg");
  EXPECT_EQ(LowFile::ImageWidth2(S(bytes)), 400u);
  EXPECT_EQ(LowFile::ImageHeight2(S(bytes)), 200u);
  EXPECT_EQ(T(LowFile::ImageFormat2(S(bytes))), "png");
  EXPECT_EQ(LowFile::ImageWidth2(S("not an image")), 0u);
  EXPECT_EQ(LowFile::ImageWidth2(String()), 0u);
  EXPECT_TRUE(LowFile::ImageFormat2(S("not an image")).IsNull());
}

// A transform rescans its destination: the values that read it recompute.
TEST_F(LowFileImageTest, ReadersOfTheDestinationRecompute) {
  MakeBands(PathOf("wide.png"), false);
  LowFile::TransformImage(S("wide.png"), S("out.png"), 100, 100, 1);
  FileValue width("out.png", LowFile::ImageWidth);
  width.Compute();
  EXPECT_EQ(width.value, 100u);
  LowFile::TransformImage(S("wide.png"), S("out.png"), 30, 10, 1);
  FileValue::Settle();
  EXPECT_EQ(width.value, 30u);
}

}  // namespace
