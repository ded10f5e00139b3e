// String functions that cut, join and repeat: results, the null string
// against the allocated empty string, the operand handed back unchanged, and
// the length limit.
#include "type/strslice.h"

#include "strtest.h"

namespace {

using namespace std::string_literals;

class StringSliceTest : public StringFunctionTest {};

// Two bytes that Trim strips as one unit when both are present; the Trim rows with a lone C2 byte
// show that half of the pair is not stripped.
const std::string NBSP = "\xC2\xA0";
const std::string E = "\xC3\xA9";  // é

// What a row expects: text, "<null>", or the operand itself ("<same>").
constexpr const char* SAME = "<same>";

// Checks one result against a table's expected value. SAME demands the very same buffer and length
// as the operand. Any other value is compared as text, where "<null>" matches only the null
// string. A non-null result of a non-empty operand must then sit in a different buffer from the
// operand. The pointer check is skipped for a null or empty operand, so an empty result may share
// storage with it.
void Check(const String& operand, const String& result, const std::string& expected, const std::string& what) {
  if (expected == SAME) {
    EXPECT_EQ(result.Str(), operand.Str()) << what << " should hand back its operand";
    EXPECT_EQ(result.Length(), operand.Length()) << what;
  } else {
    EXPECT_EQ(Text(result), expected) << what;
    // Skipped when the result is null or the operand is null or empty, since no new buffer can be
    // demanded there.
    if (!result.IsNull() && !operand.IsNull() && !operand.IsEmpty()) {
      EXPECT_NE(result.Str(), operand.Str()) << what << " should be a new string";
    }
  }
}

// Every function here takes a string and a natural. Left, Right and At count characters, so a
// two-byte E counts once, while the Byte variants count bytes. ByteSlice2 packs a zero-based start
// into the high 16 bits and a length into the low 16: (2 << 16) | 3 on "abcdef" starts at 'c' and
// yields "cde", and (4 << 16) | 9 is clipped to "ef". Repeat returns null once n times the length
// exceeds 32768 bytes: "a" repeated 32769 times is one byte over.
TEST_F(StringSliceTest, StringAndNatural) {
  using Fn = String (*)(String, Natural);
  struct Case { const char* name; Fn fn; Operand s; Natural n; std::string expected; };
  // A null operand gives null from ByteLeft but an empty string from ByteSlice2, and At gives null
  // for position 0 and for positions past the last character.
  const Case cases[] = {
      {"ByteLeft", String_Slice::ByteLeft, "abc", 2, "ab"},
      {"ByteLeft", String_Slice::ByteLeft, "abc", 3, SAME},
      {"ByteLeft", String_Slice::ByteLeft, "abc", 0, ""},
      {"ByteLeft", String_Slice::ByteLeft, nullptr, 2, "<null>"},
      {"Left", String_Slice::Left, E + "bc", 1, E},
      {"Left", String_Slice::Left, E + "bc", 3, SAME},
      {"Left", String_Slice::Left, E + "bc", 9, SAME},
      {"Left", String_Slice::Left, E + "bc", 0, ""},
      {"ByteRight", String_Slice::ByteRight, "abc", 2, "bc"},
      {"ByteRight", String_Slice::ByteRight, "abc", 5, SAME},
      {"Right", String_Slice::Right, "a" + E + "b", 2, E + "b"},
      {"Right", String_Slice::Right, "a" + E + "b", 3, SAME},
      {"Right", String_Slice::Right, "ab", 0, ""},
      {"ByteSlice2", String_Slice::ByteSlice2, "abcdef", (2u << 16) | 3, "cde"},
      {"ByteSlice2", String_Slice::ByteSlice2, "abcdef", (0u << 16) | 2, "ab"},
      {"ByteSlice2", String_Slice::ByteSlice2, "abcdef", (4u << 16) | 9, "ef"},
      {"ByteSlice2", String_Slice::ByteSlice2, "abcdef", (2u << 16), ""},
      {"ByteSlice2", String_Slice::ByteSlice2, "abcdef", (6u << 16) | 1, ""},
      {"ByteSlice2", String_Slice::ByteSlice2, nullptr, 1, ""},
      {"At", String_Slice::At, "a" + E + "b", 2, E},
      {"At", String_Slice::At, "a" + E + "b", 3, "b"},
      {"At", String_Slice::At, "a" + E + "b", 4, "<null>"},
      {"At", String_Slice::At, "a" + E + "b", 0, "<null>"},
      {"At", String_Slice::At, "\xF0\x9F\x98\x80", 2, "\x9F"},  // 4-byte sequences count as four
      {"At", String_Slice::At, "a\xC3", 2, "\xC3"},             // a cut sequence stays in the text
      {"Repeat", String_Slice::Repeat, "ab", 3, "ababab"},
      {"Repeat", String_Slice::Repeat, "ab", 0, ""},
      {"Repeat", String_Slice::Repeat, "ab", 1, SAME},
      {"Repeat", String_Slice::Repeat, "", 40000, SAME},
      {"Repeat", String_Slice::Repeat, "a", 32769, "<null>"},
      {"Repeat", String_Slice::Repeat, "ab", 4000000000u, "<null>"},  // n × length wraps 32 bits
  };
  for (const Case& c : cases) {
    String s = c.s.Make();
    // The label names the function, the operand text and n, so a failing row can be found in the
    // table.
    Check(s, c.fn(s, c.n), c.expected, std::string(c.name) + "(" + c.s.text + ", " + std::to_string(c.n) + ")");
  }
}

// Two-byte E repeated 16384 times gives exactly 32768 bytes and is allowed. The memcmp checks that
// the last two bytes are still a whole E. One more repeat, 16385, would need 32770 bytes and
// yields null.
TEST_F(StringSliceTest, RepeatAtTheLengthLimit) {
  String two = S(E);
  String full = String_Slice::Repeat(two, 16384);
  ASSERT_EQ(full.Length(), 32768u);
  EXPECT_EQ(memcmp(full.Str() + 32766, E.data(), 2), 0);
  EXPECT_TRUE(String_Slice::Repeat(two, 16385).IsNull());
}

// Trim strips plain spaces and no-break spaces at both ends and keeps the ones inside. An operand
// that strips to nothing, or a null operand, yields an allocated empty string rather than null.
TEST_F(StringSliceTest, Trim) {
  struct Case { Operand s; std::string expected; };
  const Case cases[] = {
      {NBSP + NBSP + NBSP, ""},
      {"a", SAME},
      {"  a b  ", "a b"},
      {NBSP + " a" + NBSP + "b " + NBSP, "a" + NBSP + "b"},
      {"\xC2" "a", SAME},       // a lone C2 is not a space
      {"a\xC2", SAME},
      {"\ta\n", SAME},          // only spaces and no-break spaces
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    String s = c.s.Make();
    String r = String_Slice::Trim(s);
    Check(s, r, c.expected, "Trim(" + c.s.text + ")");
    // An empty expectation must be the allocated empty string, not the null string, which Text
    // alone would not tell apart.
    if (c.expected.empty()) {
      EXPECT_FALSE(r.IsNull()) << "allocated empty string expected";
    }
  }
}

// A null operand acts as the empty string, and two nulls give an allocated empty result, not
// "<null>". Embedded NUL bytes are copied. The limit is on the sum of the lengths: 16384 + 16384 =
// 32768 is allowed, while 16384 + 16385 is one byte over and gives null.
TEST_F(StringSliceTest, Concat) {
  struct Case { Operand a, b; std::string expected; };
  const Case cases[] = {
      {"ab", "cd", "abcd"}, {"", "", ""}, {nullptr, nullptr, ""}, {"ab", nullptr, "ab"}, {nullptr, "cd", "cd"},
      {"a\0"s, "b", "a\0b"s},
  };
  for (const Case& c : cases) {
    String r = String_Slice::Concat(c.a.Make(), c.b.Make());
    EXPECT_EQ(Text(r), c.expected) << c.a << " + " << c.b;
  }
  String half = S(std::string(16384, 'x'));
  EXPECT_EQ(String_Slice::Concat(half, half).Length(), 32768u);
  EXPECT_TRUE(String_Slice::Concat(half, S(std::string(16385, 'y'))).IsNull());
}

// Unlike ByteSlice2, ByteSlice takes a one-based start: p = 2, len = 3 on "abcdef" gives "bcd". A
// start of 0 or past the end, or a length of 0, gives an empty result. Ascii makes a one-byte
// string for 1 through 255, and gives null for 0 and for 256.
TEST_F(StringSliceTest, ByteSliceAndAscii) {
  struct Case { Operand s; Natural p, len; std::string expected; };
  const Case cases[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 6, 9, "f"}, {"abcdef", 7, 1, ""}, {"abcdef", 0, 3, ""},
      {"abcdef", 1, 0, ""},    {nullptr, 1, 1, ""},
  };
  for (const Case& c : cases) {
    String r = String_Slice::ByteSlice(c.s.Make(), c.p, c.len);
    EXPECT_EQ(Text(r), c.expected) << c.s << " " << c.p << " " << c.len;
  }
  EXPECT_EQ(Text(String_Slice::Ascii(65)), "A");
  EXPECT_EQ(Text(String_Slice::Ascii(255)), "\xFF");
  EXPECT_EQ(Text(String_Slice::Ascii(0)), "<null>");
  EXPECT_EQ(Text(String_Slice::Ascii(256)), "<null>");
}

}  // namespace
