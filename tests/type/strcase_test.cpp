// Case mapping in the locale of a language word, accent removal, and the
// conversions to and from the system encoding.
#include "type/strcase.h"

#include <clocale>
#include <cstdlib>

#include "platform/locales.h"
#include "strtest.h"
#include "type/strsys.h"

namespace {

using namespace std::string_literals;

class StringCaseTest : public StringFunctionTest {};

TEST_F(StringCaseTest, CapitalizeAndDecapitalize) {
  struct Case { Operand s, lang; std::string upper, lower; };
  const Case cases[] = {
      {"cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9" "e", "english", "CR\xC3\x88ME BR\xC3\x9BL\xC3\x89" "E",
       "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"},
      {"istanbul", "turkish", "\xC4\xB0STANBUL", "istanbul"},          // dotted capital I in Turkish
      {"Istanbul", "english", "ISTANBUL", "istanbul"},
      {"a\xFF" "b\xC3", "english", "AB", "ab"},                        // invalid sequences are dropped
      {"\xF0\x9F\x98\x80x", "english", "\xF0\x9F\x98\x80X", "\xF0\x9F\x98\x80x"},
      {"", "english", "", ""},
      {nullptr, "english", "", ""},
      {"abc", nullptr, "ABC", "abc"},
  };
  for (const Case& c : cases) {
    String up = String_Case::Capitalize(c.s.Make(), c.lang.Make());
    String down = String_Case::Decapitalize(c.s.Make(), c.lang.Make());
    EXPECT_EQ(Text(up), c.upper) << c.s << " in " << c.lang;
    EXPECT_EQ(Text(down), c.lower) << c.s << " in " << c.lang;
  }
}

// Lower-casing U+023A takes three bytes for two: a result over the limit is null.
TEST_F(StringCaseTest, GrowthBeyondTheLimitGivesNull) {
  std::string text;
  for (int i = 0; i < 16384; i++) text += "\xC8\xBA";
  EXPECT_TRUE(String_Case::Decapitalize(S(text), S("english")).IsNull());
  EXPECT_EQ(String_Case::Decapitalize(S(text.substr(0, 20000)), S("english")).Length(), 30000u);
}

TEST_F(StringCaseTest, RemoveAccents) {
  struct Case { Operand s; std::string expected; };
  const Case cases[] = {
      {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "Creme brulee"},
      {"\xC3\x85ngstr\xC3\xB6m", "Angstrom"},
      {"e\xCC\x81", "e"},                                   // already decomposed
      {"\xED\x95\x9C\xEA\xB5\xAD", "\xED\x95\x9C\xEA\xB5\xAD"},  // Hangul recomposes
      {"a\xF0\x9D\x85\xA7", "a"},                           // a mark beyond the first plane
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC3\x9F", "\xC3\x9F"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    String r = String_Case::RemoveAccents(c.s.Make());
    EXPECT_EQ(Text(r), c.expected) << c.s;
    EXPECT_FALSE(r.IsNull()) << c.s;
  }
}

// The system encoding follows the environment's locale.
TEST_F(StringCaseTest, SystemEncodingRoundTrip) {
  const char* before = getenv("LC_ALL");
  std::string saved = before ? before : "";
  setenv("LC_ALL", "de_DE", 1);  // ISO 8859-1
  Locales_Set("english");        // the next default switch reads the environment again
  EXPECT_EQ(Text(String_System::Utf8ToSystemEncoding(S("gr\xC3\xBC\xC3\x9F" "e"))), "gr\xFC\xDF" "e");
  EXPECT_EQ(Text(String_System::SystemToUtf8Encoding(S("gr\xFC\xDF" "e"))), "gr\xC3\xBC\xC3\x9F" "e");
  // A character without a form in the system encoding is left out, with a warning.
  EXPECT_EQ(Text(String_System::Utf8ToSystemEncoding(S("a\xE2\x82\xAC" "b"))), "ab");
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Conversion to system encoding failed on 1 characters"});
  EXPECT_EQ(Text(String_System::Utf8ToSystemEncoding(String())), "");
  // Both keep to the length limit: 32,768 bytes of 0xFC become twice as many.
  EXPECT_TRUE(String_System::SystemToUtf8Encoding(S(std::string(32768, '\xFC'))).IsNull());
  EXPECT_EQ(String_System::SystemToUtf8Encoding(S(std::string(16384, '\xFC'))).Length(), 32768u);
  if (before) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
  Locales_Set("english");
  Locales_Set(nullptr);
}

}  // namespace
