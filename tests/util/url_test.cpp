// Percent-encoding of string fields: which strings are quoted, the quoted
// form, decoding and its failures.
#include "util/url.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/pools.h"

namespace {

class UrlTest : public FrameTest {};

std::string Encoded(const std::string& s) {
  StdString out;
  Url_EncodeTo(s.data(), s.size(), out);
  return std::string(out.data(), out.size());
}

// Decodes a field text the way the reader sees it: without its quotes.
bool Decoded(const std::string& text, std::string& out) {
  String s;
  if (!Url_Decode(text.data(), text.size(), s)) return false;
  out.assign(s.Str() ? s.Str() : "", s.Length());
  return true;
}

TEST_F(UrlTest, FieldTextsOfStrings) {
  struct Case {
    std::string value;
    std::string field;
  } cases[] = {
      {"apple", "apple"},
      {"red apple", "\"red%20apple\""},
      {"50%", "\"50%25\""},
      {"a;b", "\"a%3Bb\""},
      {"1+1", "\"1%2B1\""},
      {"x~y", "\"x~y\""},
      {"Zo\xC3\xAB", "\"Zo%C3%AB\""},
      {"", ""},
      {"say \"hi\"", "\"say%20%22hi%22\""},
      {std::string("a\0b", 3), "\"a%00b\""},
      {"tab\there", "\"tab%09here\""},
      {"line\r\n", "\"line%0D%0A\""},
      {"\x7F", "\"%7F\""},
      {"!#$&'()*,-./:<=>?@[\\]^_`{|}", "!#$&'()*,-./:<=>?@[\\]^_`{|}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded(c.value), c.field) << c.value;
    EXPECT_EQ(Url_NeedsEncoding(c.value.data(), c.value.size()), c.field != c.value) << c.value;
  }
  String apple("apple");
  StdString same = Url_Encode(apple);
  EXPECT_EQ(std::string(same.data(), same.size()), "apple");
}

TEST_F(UrlTest, TriggerSetHas167Bytes) {
  int triggers = 0;
  for (int b = 0; b < 256; b++) {
    char c = char(b);
    bool expected = b <= 0x20 || b >= 0x7F || c == '"' || c == '%' || c == '+' || c == ';' || c == '~';
    EXPECT_EQ(Url_NeedsEncoding(&c, 1), expected) << b;
    triggers += Url_NeedsEncoding(&c, 1);
  }
  EXPECT_EQ(triggers, 167);
}

TEST_F(UrlTest, DecodesPlusDoublePercentAndHexInEitherCase) {
  struct Case {
    std::string text;
    std::string value;
  } cases[] = {
      {"a+b%41%%", std::string("a bA%", 5)},
      {"Zo%c3%ab", "Zo\xC3\xAB"},
      {"%00", std::string(1, '\0')},
      {"%%%%", "%%"},
      {"%2B+", "+ "},
      {"plain", "plain"},
      {"", ""},
      {"~;\x80", "~;\x80"},  // bytes that need no escape stand for themselves
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(Decoded(c.text, out)) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
}

TEST_F(UrlTest, RefusesBrokenEscapes) {
  for (std::string text : {"abc%", "abc%4", "%G1", "%4G", "x%+1", "%%%"}) {
    String out("kept");
    EXPECT_FALSE(Url_Decode(text.data(), text.size(), out)) << text;
    EXPECT_STREQ(out.Str(), "kept") << text;
  }
}

TEST_F(UrlTest, DecodedTextMustFitAString) {
  std::string longest(String::MAXSTRINGLENGTH, 'a');
  std::string out;
  EXPECT_TRUE(Decoded(longest, out));
  EXPECT_EQ(out.size(), longest.size());
  EXPECT_FALSE(Decoded(longest + "a", out));
  // Escapes count as the bytes they stand for.
  std::string escaped;
  for (uint32_t i = 0; i < String::MAXSTRINGLENGTH; i++) escaped += "%41";
  EXPECT_TRUE(Decoded(escaped, out));
  EXPECT_EQ(out, std::string(String::MAXSTRINGLENGTH, 'A'));
}

TEST_F(UrlTest, EncodingRoundTripsEveryByte) {
  std::mt19937 random(9);
  for (int round = 0; round < 300; round++) {
    std::string value;
    int length = round == 0 ? 256 : int(random() % 40);
    for (int i = 0; i < length; i++) value.push_back(char(round == 0 ? i : int(random() % 256)));
    std::string field = Encoded(value);
    std::string out;
    if (field == value) {
      EXPECT_FALSE(Url_NeedsEncoding(value.data(), value.size()));
      continue;
    }
    ASSERT_GE(field.size(), 2u);
    EXPECT_EQ(field.front(), '"');
    EXPECT_EQ(field.back(), '"');
    std::string inner = field.substr(1, field.size() - 2);
    // The quoted text never holds the characters that end or split a field.
    EXPECT_EQ(inner.find_first_of(std::string("\"; \n\r\0", 6)), std::string::npos) << inner;
    ASSERT_TRUE(Decoded(inner, out));
    EXPECT_EQ(out, value);
  }
}

// A string of the longest length whose every byte needs an escape gives a
// field three times as long: it is not cut to the string limit.
TEST_F(UrlTest, EncodedFieldMayExceedTheStringLimit) {
  std::string value(String::MAXSTRINGLENGTH, '\xE4');
  std::string field = Encoded(value);
  EXPECT_EQ(field.size(), value.size() * 3 + 2);
  std::string out;
  ASSERT_TRUE(Decoded(field.substr(1, field.size() - 2), out));
  EXPECT_EQ(out, value);
}

}  // namespace
