// Words: delimiter runs, symbol sets, the n-th word of a packed operand, and
// runs of words joined by single spaces.
#include "type/strwords.h"

#include "strtest.h"

namespace {

using namespace std::string_literals;

class StringWordsTest : public StringFunctionTest {};

// The delimiter operand holds separators, then optionally a NUL and symbols. Separators only split
// words. Each run of symbols counts as a word of its own, so "a,b" with ',' as a symbol has three
// words. An empty delimiter set leaves the whole text as one word. A null delimiter set, a null
// text or text made only of separators counts zero.
TEST_F(StringWordsTest, WordCount) {
  struct Case { Operand text, delimiters; Natural expected; };
  const Case cases[] = {
      {"a,,b", ",", 2},
      {"a,b", " \0,"s, 3},               // a symbol run is a word of its own
      {"x  ,, y,z", " \0,"s, 5},
      {"  ", " ", 0},
      {"", ",", 0},
      {"abc", "", 1},
      {"a b", nullptr, 0},
      {nullptr, " ", 0},
      {"a\tb\nc", " \t\n", 3},
      {"(a+b)*c", " \0()+*"s, 6},   // ")*" is one run of symbols
  };
  for (const Case& c : cases)
    EXPECT_EQ(String_Words::WordCount(c.text.Make(), c.delimiters.Make()), c.expected) << c.text << " / " << c.delimiters;
}

// The packed operand is the text, a NUL, then the delimiters. n is one-based. An n past the last
// word gives an allocated empty string. An n of 0, an operand without a NUL or a null operand
// gives null.
TEST_F(StringWordsTest, WordAt) {
  struct Case { Operand packed; Natural n; std::string expected; };
  const Case cases[] = {
      {"a b  c\0 "s, 2, "b"},
      {"a b  c\0 "s, 3, "c"},
      {"a b  c\0 "s, 4, ""},
      {"a,b;c\0,;"s, 3, "c"},
      {"a b\0 "s, 0, "<null>"},
      {"a b", 1, "<null>"},   // no NUL
      {nullptr, 1, "<null>"},
      {"\0 "s, 1, ""},
  };
  for (const Case& c : cases) {
    String r = String_Words::WordAt(c.packed.Make(), c.n);
    EXPECT_EQ(Text(r), c.expected) << c.packed << " " << c.n;
    if (c.expected.empty()) {
      // Empty expectations must be allocated strings, which Text cannot tell apart from null.
      EXPECT_FALSE(r.IsNull());
    }
  }
}

// Takes n words from the one-based word p and joins them with single spaces, whatever separators
// stood between them. Symbol runs become words too, so "a=b" gives "a = b". A count past the end
// is clipped, and a p past the end gives an empty string. A p or n of 0, a null text or a null
// delimiter set gives null.
TEST_F(StringWordsTest, WordsAt) {
  struct Case { Operand text, delimiters; Natural p, n; std::string expected; };
  const Case cases[] = {
      {"one two three four", " ", 2, 2, "two three"},
      {"one  two,three", " ,", 1, 3, "one two three"},
      {"a=b", " \0="s, 1, 3, "a = b"},
      {"a b", " ", 2, 5, "b"},
      {"a b", " ", 3, 1, ""},
      {"  a b  ", " ", 1, 2, "a b"},
      {"a b", " ", 0, 1, "<null>"},
      {"a b", " ", 1, 0, "<null>"},
      {nullptr, " ", 1, 1, "<null>"},
      {"a b", nullptr, 1, 1, "<null>"},
  };
  for (const Case& c : cases) {
    String r = String_Words::WordsAt(c.text.Make(), c.delimiters.Make(), c.p, c.n);
    EXPECT_EQ(Text(r), c.expected) << c.text << " / " << c.delimiters << " " << c.p << " " << c.n;
  }
}

}  // namespace
