// String functions with natural results: lengths, searches and positions in
// the character model (a 4-byte sequence counts as four characters).
#include "type/strsearch.h"

#include "strtest.h"

namespace {

using namespace std::string_literals;

class StringSearchTest : public StringFunctionTest {};

// Four bytes but three characters, since the 2-byte é counts as one.
const std::string AEB = "a\xC3\xA9" "b";          // aéb
const std::string EMOJI = "\xF0\x9F\x98\x80";      // one 4-byte character

// BytePos, Pos, RPos and CountPos take the needle first; the Find functions take the text first
// and a set of characters second. Positions are 1-based and 0 means not found.
TEST_F(StringSearchTest, TwoStringOperands) {
  using Fn = Natural (*)(String, String);
  struct Case { const char* name; Fn fn; Operand a, b; Natural expected; };
  // An empty needle gives 1 in any non-null text, but 0 in a null one. Pos counts é and € as one
  // each and the emoji as four, so "x" after the emoji is at 5. CountPos counts non-overlapping
  // matches, so "aa" occurs twice in "aaaaa", and an empty needle counts 0. RPos with an empty
  // needle gives the character length. Set members are whole characters, so a lone lead byte
  // matches nothing. A null set gives 0 for FindOf and 1 for FindNotOf.
  const Case cases[] = {
      {"BytePos", String_Search::BytePos, "b", AEB, 4},
      {"BytePos", String_Search::BytePos, "x", AEB, 0},
      {"BytePos", String_Search::BytePos, "", "abc", 1},
      {"BytePos", String_Search::BytePos, nullptr, "abc", 1},
      {"BytePos", String_Search::BytePos, "", "", 1},
      {"BytePos", String_Search::BytePos, "a", nullptr, 0},
      {"BytePos", String_Search::BytePos, nullptr, nullptr, 0},
      {"BytePos", String_Search::BytePos, "c", "ab\0c"s, 4},
      {"BytePos", String_Search::BytePos, "abcd", "abc", 0},
      {"Pos", String_Search::Pos, "b", AEB, 3},
      {"Pos", String_Search::Pos, "a", AEB, 1},
      {"Pos", String_Search::Pos, "x", "\xC3\xA9\xE2\x82\xAC" "x", 3},
      {"Pos", String_Search::Pos, "x", EMOJI + "x", 5},
      {"Pos", String_Search::Pos, "", AEB, 1},
      {"Pos", String_Search::Pos, "z", AEB, 0},
      {"RPos", String_Search::RPos, "a", "a\xC3\xA9" "a", 3},
      {"RPos", String_Search::RPos, "aa", "aaa", 2},
      {"RPos", String_Search::RPos, "ab", "a", 0},
      {"RPos", String_Search::RPos, "", AEB, 3},
      {"RPos", String_Search::RPos, "", nullptr, 0},
      {"RPos", String_Search::RPos, "z", "abc", 0},
      {"RPos", String_Search::RPos, "abc", "abc", 1},
      {"CountPos", String_Search::CountPos, "aa", "aaaaa", 2},
      {"CountPos", String_Search::CountPos, "ab", "abxab", 2},
      {"CountPos", String_Search::CountPos, "", "abc", 0},
      {"CountPos", String_Search::CountPos, "a", "", 0},
      {"CountPos", String_Search::CountPos, "a", nullptr, 0},
      {"FindOf", String_Search::FindOf, "h\xC3\xA9llo", "l", 3},
      {"FindOf", String_Search::FindOf, "abc", "xyz", 0},
      {"FindOf", String_Search::FindOf, "abc", nullptr, 0},
      {"FindOf", String_Search::FindOf, nullptr, "a", 0},
      {"FindOf", String_Search::FindOf, "a\0b"s, "b", 3},        // the whole text, NUL bytes included
      {"FindOf", String_Search::FindOf, "abc", "c\0a"s, 3},      // chars end at their first NUL
      {"FindOf", String_Search::FindOf, "abc", "", 0},
      {"FindNotOf", String_Search::FindNotOf, "  x", " ", 3},
      {"FindNotOf", String_Search::FindNotOf, "\xC3\xA9 x", "\xC3\xA9\xA9 ", 3},
      {"FindNotOf", String_Search::FindNotOf, "abc", nullptr, 1},
      {"FindNotOf", String_Search::FindNotOf, nullptr, "a", 0},
      {"FindNotOf", String_Search::FindNotOf, nullptr, nullptr, 0},
      {"FindNotOf", String_Search::FindNotOf, "aaa", "a", 0},
      {"FindNotOf", String_Search::FindNotOf, "abc", "", 1},
      {"RFindOf", String_Search::RFindOf, AEB, "\xC3\xA9", 2},
      {"RFindOf", String_Search::RFindOf, "a\xC3\xA9\xC3\xA9", "\xC3\xA9" "a", 3},
      {"RFindOf", String_Search::RFindOf, "abc", "ac", 3},
      {"RFindOf", String_Search::RFindOf, AEB, "xy", 0},
      {"RFindOf", String_Search::RFindOf, "abc", "", 0},
      {"RFindOf", String_Search::RFindOf, "abc", nullptr, 0},
      {"RFindOf", String_Search::RFindOf, nullptr, "a", 0},
      {"RFindOf", String_Search::RFindOf, "x\xC3\xA9", "\xC3", 0},  // the whole character must occur
      {"RFindNotOf", String_Search::RFindNotOf, "abcc", "c", 2},
      {"RFindNotOf", String_Search::RFindNotOf, "\xC3\xA9" "a", "a", 1},
      {"RFindNotOf", String_Search::RFindNotOf, "aa", "a", 0},
      {"RFindNotOf", String_Search::RFindNotOf, "ab", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.fn(c.a.Make(), c.b.Make()), c.expected) << c.name << "(" << c.a << ", " << c.b << ")";
}

// Code returns the byte at a 1-based byte index, so index 2 of é is 0xA9. LinePos gives the byte
// position of the n-th newline, or 0 when there is none.
TEST_F(StringSearchTest, StringAndNatural) {
  using Fn = Natural (*)(String, Natural);
  struct Case { const char* name; Fn fn; Operand s; Natural n; Natural expected; };
  // For SliceBytePos2 the string is needle, NUL, text, and n packs a 0-based start in the high 16
  // bits and a length in the low 16. In "c\0abcabc" with (3 << 16) | 3, the slice is the second
  // "abc", and c is at 3 counted from the start.
  const Case cases[] = {
      {"Code", String_Search::Code, "abc", 1, 97},
      {"Code", String_Search::Code, "abc", 0, 0},
      {"Code", String_Search::Code, "abc", 4, 0},
      {"Code", String_Search::Code, "\xC3\xA9", 2, 0xA9},
      {"Code", String_Search::Code, nullptr, 1, 0},
      {"LinePos", String_Search::LinePos, "a\nb\nc", 2, 4},
      {"LinePos", String_Search::LinePos, "a\nb\nc", 1, 2},
      {"LinePos", String_Search::LinePos, "a\nb\nc", 3, 0},
      {"LinePos", String_Search::LinePos, "a\nb\nc", 0, 0},
      {"LinePos", String_Search::LinePos, nullptr, 1, 0},
      {"SliceBytePos2", String_Search::SliceBytePos2, "c\0abcabc"s, (3u << 16) | 3, 3},
      {"SliceBytePos2", String_Search::SliceBytePos2, "c\0abcabc"s, (0u << 16) | 6, 3},
      {"SliceBytePos2", String_Search::SliceBytePos2, "c\0abcabc"s, (3u << 16) | 2, 0},
      {"SliceBytePos2", String_Search::SliceBytePos2, "c\0abcabc"s, 3u << 16, 0},  // length 0
      {"SliceBytePos2", String_Search::SliceBytePos2, "\0abc"s, 3, 1},              // empty needle
      {"SliceBytePos2", String_Search::SliceBytePos2, "cabc", 3, 0},                 // no NUL
      {"SliceBytePos2", String_Search::SliceBytePos2, "", 3, 0},
      {"SliceBytePos2", String_Search::SliceBytePos2, "c\0abc"s, (3u << 16) | 9, 0},  // start at the end
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.s.Make(), c.n), c.expected) << c.name << "(" << c.s << ", " << c.n << ")";
}

// Size counts bytes and Length counts characters: a cut sequence counts one, and the 4-byte emoji
// counts four.
TEST_F(StringSearchTest, LengthsCountCharacters) {
  struct Case { Operand s; Natural length, size; };
  const Case cases[] = {
      {AEB, 3, 4}, {"\xE2\x82\xAC", 1, 3}, {EMOJI, 4, 4}, {"", 0, 0}, {nullptr, 0, 0}, {"a\0b"s, 3, 3},
      {"\xC3", 1, 1},  // a cut sequence is one character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String_Search::Length(c.s.Make()), c.length) << c.s;
    EXPECT_EQ(String_Search::Size(c.s.Make()), c.size) << c.s;
  }
}

// p is 1-based and the result counts from p. len is clipped to the end of the text, and p = 0
// finds nothing.
TEST_F(StringSearchTest, SliceBytePos) {
  struct Case { Operand needle, text; Natural p, len, expected; };
  const Case cases[] = {
      {"c", "abcabc", 1, 6, 3},
      {"c", "abcabc", 4, 3, 3},    // counted from p
      {"c", "abcabc", 4, 2, 0},    // outside the len bytes
      {"bc", "abc", 2, 100, 1},    // len clipped at the end
      {"", "abc", 2, 1, 1},
      {"", "abc", 4, 1, 0},        // p - 1 at the length
      {"a", "abc", 0, 3, 0},
      {"a", nullptr, 1, 3, 0},
      {"abc", "abc", 1, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(String_Search::SliceBytePos(c.needle.Make(), c.text.Make(), c.p, c.len), c.expected)
        << c.needle << " in " << c.text << " from " << c.p << " for " << c.len;
}

// Text and pattern both end at their first NUL. A null pattern is found in any non-null text, but
// a null text contains nothing.
TEST_F(StringSearchTest, Contains) {
  struct Case { Operand text, pattern; bool expected; };
  const Case cases[] = {
      {"abc", "b", true},      {"abc", "x", false},         {nullptr, "a", false}, {"abc", nullptr, true},
      {nullptr, nullptr, false}, {"ab\0c"s, "c", false},  {"abc", "b\0x"s, true}, {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(String_Search::Contains(c.text.Make(), c.pattern.Make()), c.expected) << c.text << " " << c.pattern;
}

}  // namespace
