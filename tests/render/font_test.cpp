// The small appearance values: font descriptions with their order,
// colours with their order and Qt form, alignments and line types.
#include "render/font.h"

#include <gtest/gtest.h>

#include <QColor>
#include <string>
#include <vector>

#include "render/adjustme.h"
#include "render/color.h"
#include "render/linetype.h"
#include "support/pools.h"

namespace {

class FontTest : public FrameTest {};

// A negative size holds a percentage: "SE120%" gives -120. Size 0 means no size was written.
struct FontCase {
  std::string spec;
  Font::Family family;
  int32_t size;
  bool bold, underline, italics, crossed;
};

// The parser is case-sensitive: "ss10b" keeps only its size, since neither "ss" nor "b" is known.
// A size too large for int32_t is clamped to 2147483647, or to -2147483647 as a percentage.
TEST_F(FontTest, DescriptionsParse) {
  const std::vector<FontCase> cases = {
      {"SS10B", Font::SANSSERIF, 10, true, false, false, false},
      {"SE120%", Font::SERIF, -120, false, false, false, false},
      {"NPBI", Font::NONPROPORTIONAL, 0, true, false, true, false},
      {"SSE", Font::SANSSERIF, 0, false, false, false, false},
      {"SES", Font::SERIF, 0, false, false, false, false},
      {"B12U%", Font::NONE, 12, true, true, false, false},
      {"", Font::NONE, 0, false, false, false, false},
      {"ss10b", Font::NONE, 10, false, false, false, false},
      {"C7%x9", Font::NONE, -7, false, false, false, true},
      {"NP08", Font::NONPROPORTIONAL, 8, false, false, false, false},
      {"12345678901234567890", Font::NONE, 2147483647, false, false, false, false},
      {"99999999999999999999%", Font::NONE, -2147483647, false, false, false, false},
      {"2147483647", Font::NONE, 2147483647, false, false, false, false},
      {"2147483648", Font::NONE, 2147483647, false, false, false, false},
      {std::string("SS\0"
                   "9B",
                   5),
       Font::SANSSERIF, 9, true, false, false, false},
  };
  for (const FontCase& c : cases) {
    // The String gets an explicit length, so the NUL byte inside "SS\0" "9B" is part of the text.
    // That case still parses as sans serif, size 9, bold.
    Font f{String(c.spec.data(), uint32_t(c.spec.size()))};
    EXPECT_EQ(f.GetFamily(), c.family) << c.spec;
    EXPECT_EQ(f.GetSize(), c.size) << c.spec;
    EXPECT_EQ(f.IsBold(), c.bold) << c.spec;
    EXPECT_EQ(f.IsUnderline(), c.underline) << c.spec;
    EXPECT_EQ(f.IsItalics(), c.italics) << c.spec;
    EXPECT_EQ(f.IsCrossed(), c.crossed) << c.spec;
    // Any text, even the empty one, gives a font that is not Empty.
    EXPECT_FALSE(f.Empty()) << c.spec;
  }
  EXPECT_TRUE(Font().Empty());
  // The empty font's size is -1, apart from the 0 of a text without a size.
  EXPECT_EQ(Font().GetSize(), -1);
  // The empty text is family NONE and size 0, which is not the empty font.
  EXPECT_FALSE(Font(String("")) == Font());
}

TEST_F(FontTest, OrderIsStrictAndAgreesWithEquality) {
  std::vector<Font> fonts;
  for (const char* s : {"", "SS", "SE", "NP", "SS10", "SS10B", "SS10U", "SS10I", "SS10C", "SS10BUIC", "SS9",
                        "SS150%", "NP10B", "SE10", "B", "U", "I", "C"})
    fonts.push_back(Font(std::string_view(s)));
  fonts.push_back(Font());
  for (const Font& a : fonts) {
    EXPECT_FALSE(a < a);
    for (const Font& b : fonts) {
      // Exactly one of a < b, b < a and a == b holds for each pair, including the default font. So
      // the order is strict and total and agrees with ==.
      const int relations = (a < b) + (b < a) + (a == b);
      EXPECT_EQ(relations, 1);
    }
  }
  // Family first, then size, then the flags in order, false first.
  EXPECT_TRUE(Font(std::string_view("SS99")) < Font(std::string_view("SE1")));
  // The size decides before the flags: 9 with crossed sorts below 10 with none.
  EXPECT_TRUE(Font(std::string_view("SS9C")) < Font(std::string_view("SS10")));
  // Bold is the first flag compared, so no bold wins even when underline, italics and crossed are
  // all set.
  EXPECT_TRUE(Font(std::string_view("SS10UIC")) < Font(std::string_view("SS10B")));
  // A percentage is stored negative, so 150% sorts below size 1.
  EXPECT_TRUE(Font(std::string_view("SS150%")) < Font(std::string_view("SS1")));
}

TEST_F(FontTest, ColoursCompareAndConvert) {
  EXPECT_TRUE(Color().IsEmpty());
  EXPECT_EQ(Color(), Color());
  EXPECT_FALSE(Color() == Color(0, 0, 0));
  // The empty colour sorts below every real colour, black included.
  EXPECT_TRUE(Color() < Color(0, 0, 0));
  EXPECT_FALSE(Color(0, 0, 0) < Color());
  EXPECT_FALSE(Color() < Color());
  // Components are compared in order: the second component decides here, and the third one only
  // after that.
  EXPECT_TRUE(Color(5, 1, 9) < Color(5, 2, 0));
  EXPECT_TRUE(Color(5, 2, 0) < Color(5, 2, 1));
  EXPECT_EQ(Color(5, 2, 1), Color(5, 2, 1));

  struct Case {
    uint32_t percent;
    int component;
  };
  // Percent maps to 0-255 by truncating percent * 255 / 100: 50 gives 127 (127.5) and 99 gives 252
  // (252.45). Values above 100 clamp to 255, the largest uint32_t included.
  for (Case c : {Case{0, 0}, Case{1, 2}, Case{50, 127}, Case{99, 252}, Case{100, 255}, Case{101, 255},
                 Case{250, 255}, Case{4294967295u, 255}})
    EXPECT_EQ(Color_Component(c.percent), c.component) << c.percent;
  // Q converts each component with Color_Component and gives an opaque colour.
  EXPECT_EQ(Color(100, 50, 0).Q(), QColor(255, 127, 0));
  EXPECT_EQ(Color(0, 101, 250).Q(), QColor(0, 255, 255));
  EXPECT_EQ(Color(100, 50, 0).Q().alpha(), 255);
}

TEST_F(FontTest, AlignmentsAndLineTypesFromNaturals) {
  // Only 1 to 3 map to alignments. 0, 4 and anything larger give ADJUSTMENT_NONE.
  EXPECT_EQ(Adjustment_FromNatural(0), ADJUSTMENT_NONE);
  EXPECT_EQ(Adjustment_FromNatural(1), ADJUSTMENT_TOPLEFT);
  EXPECT_EQ(Adjustment_FromNatural(2), ADJUSTMENT_CENTER);
  EXPECT_EQ(Adjustment_FromNatural(3), ADJUSTMENT_BOTTOMRIGHT);
  EXPECT_EQ(Adjustment_FromNatural(4), ADJUSTMENT_NONE);
  EXPECT_EQ(Adjustment_FromNatural(4294967295u), ADJUSTMENT_NONE);
  // Line types likewise: 1 to 3 map, while 0 and 4 give LINETYPE_NONE.
  EXPECT_EQ(LineType_FromNatural(0), LINETYPE_NONE);
  EXPECT_EQ(LineType_FromNatural(1), LINETYPE_SINGLE);
  EXPECT_EQ(LineType_FromNatural(2), LINETYPE_SOLID);
  EXPECT_EQ(LineType_FromNatural(3), LINETYPE_ROUNDED);
  EXPECT_EQ(LineType_FromNatural(4), LINETYPE_NONE);
}

}  // namespace
