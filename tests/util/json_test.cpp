// JSON reading: the member-path search with its warnings, string literals,
// the size of what a warning shows, and deep nesting.
#include "util/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/testdir.h"
#include "support/warnlog.h"

namespace {

// Each test gets its own temporary directory from TempDirTest, so warning logs written by one test
// do not reach the next.
class JsonTest : public TempDirTest {};

// The value text found under path, or "<none>".
std::string Member(const std::string& json, const std::string& path) {
  Json_Reader reader(json.data(), (uint32_t)json.size());
  Json_Token value;
  if (!reader.MemberValue(path.data(), (uint32_t)path.size(), value)) return "<none>";
  // pos and size are a byte offset and length into json, so the result is the raw source text: for
  // {"a":"s\"q"} it keeps the quotes and the backslash undecoded.
  return json.substr(value.pos, value.size);
}

std::string Decode(const std::string& literal) {
  std::string out(literal.size(), 0);
  out.resize(Json_Reader::DecodeString(literal.data(), (uint32_t)literal.size(), out.data()));
  return out;
}

// The message part of the only warning, without the offset and excerpt.
std::string OnlyWarning() {
  std::vector<std::string> warnings = LoggedWarnings();
  // A wrong count is reported as text instead of indexing into the vector, so a case with zero or
  // two warnings fails readably.
  if (warnings.size() != 1) return "<" + std::to_string(warnings.size()) + " warnings>";
  // When " at byte " is absent, find gives npos and substr keeps the whole message, which is how
  // the bare "eos" cases compare.
  return warnings[0].substr(0, warnings[0].find(" at byte "));
}

TEST_F(JsonTest, MemberPaths) {
  struct Case { const char* json; const char* path; const char* value; };
  // Paths join member names with '|'. An array is entered at its first element ({"a":[[7]]} gives
  // 7, a top-level [{"a":1}] gives 1). The first of two equal names wins. An escaped name matches
  // its decoded bytes. An empty path gives the whole top-level value.
  const Case cases[] = {
      {R"({"a":{"b":5}})", "a|b", "5"},
      {R"({"a":[1,2]})", "a", "1"},
      {R"( { "x" : 1 , "a" : "s\"q" } )", "a", R"("s\"q")"},
      {R"([{"a":1}])", "a", "1"},
      {R"({"e":{},"f":[],"g":[[],{}],"a":true})", "a", "true"},
      {R"({"a":{"b":{"c":null}}})", "a|b|c", "null"},
      {R"({"a\u00e9":-2.5e+3})", "a\xC3\xA9", "-2.5e+3"},
      {R"({"a":1,"b":{"c":2},"d":3})", "d", "3"},
      {R"({"a":[{"b":1},{"b":2}]})", "a|b", "1"},
      {R"({"a":[[7]]})", "a", "7"},
      {R"({"a":5,"a":6})", "a", "5"},
      {R"("top")", "", R"("top")"},
      {R"([0,false])", "", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Member(c.json, c.path), c.value) << c.json;
  // Skipping the empty and nested values before "a" must not log anything either.
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(JsonTest, FailuresGiveNothingAndOneWarning) {
  struct Case { const char* json; const char* path; const char* warning; };
  const Case cases[] = {
      {R"({"a":{"b":5}})", "a", "error: member path not found"},
      {R"({})", "a", "error: member path not found"},
      {R"({"a" 1})", "a", "error: ':' expected"},
      {R"({"a")", "a", "error: unexpected eos, ':' expected"},
      {R"({1:2})", "a", "error: string expected as member name"},
      {R"({"a":1,2:3})", "b", "error: string expected as member name"},
      {R"({)", "a", "error: missing member name"},
      {R"({"a":1,)", "b", "error: unexpected eos, member name expected"},
      {R"({"a":1)", "b", "error: unexpected eos, next member expected"},
      {R"([1)", "b", "error: unexpected eos, next member expected"},
      {R"({"a":})", "a", "error: value expected"},
      {R"([1,])", "a", "error: value expected"},
      {R"({"a":,1})", "a", "error: value expected"},
      {R"({"a":)", "a", "eos"},
      {"", "a", "eos"},
      {R"([1})", "a", "error: unexpected eoo"},
      {R"({"a":1])", "b", "error: unexpected eoa"},
      {R"({"a":1 2})", "b", "error: unexpected token"},
      {R"(1 2)", "a", "error: unexpected token"},
      {R"({"a":tru})", "a", "error: unexpected keyword"},
      {R"({"a":"abc)", "a", "error: unexpected keyword"},
      {R"({"a":"\x"})", "a", "error: unknown escape sequence"},
      {R"({"a":"\u12g4"})", "a", "error: unicode escape non-hexadecimal"},
      {"{\"a\":\"x\ty\"}", "a", "error: control character within string"},
      {R"({"a":-})", "a", "error: digit expected after -"},
      {R"({"a":1.})", "a", "error: digit expected after ."},
      {R"({"a":1e+})", "a", "error: digit expected in exponent"},
  };
  for (const Case& c : cases) {
    // Clears the log so that OnlyWarning sees only this case's warning.
    std::remove("warnings.log");
    EXPECT_EQ(Member(c.json, c.path), "<none>") << c.json;
    EXPECT_EQ(OnlyWarning(), c.warning) << c.json;
  }
}

// A warning shows the offset and at most 40 bytes of the text near it.
TEST_F(JsonTest, WarningShowsOffsetAndShortExcerpt) {
  // A 3000-byte first member pushes the bad escape \q far from the start, so the excerpt must be
  // cut around the error, not from byte 0.
  std::string json = "{\"token\":\"" + std::string(3000, 's') + "\",\n\"b\":\"\\q" + std::string(3000, 't') + "\"}";
  Member(json, "b");
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  size_t at = json.find("\\q");
  // The excerpt begins 10 bytes before the backslash: two 's' bytes, the closing quote, the comma,
  // the newline and the 5 bytes "b":" then runs on for 40 bytes in all, into the 't' bytes.
  std::string excerpt = json.substr(at - 10, 40);
  // The newline is the only control byte in those 40, so one replacement gives the logged text.
  excerpt[excerpt.find('\n')] = ' ';  // control bytes never reach the log
  EXPECT_EQ(warnings[0], "error: unknown escape sequence at byte " + std::to_string(at) + ": \"" + excerpt + "\"");
}

TEST_F(JsonTest, DeepNestingIsBounded) {
  std::string json(300000, '[');
  // 300000 unclosed '[' must end in one "eos" warning, not in a crash from the depth.
  EXPECT_EQ(Member(json, "a"), "<none>");
  EXPECT_EQ(OnlyWarning(), "eos");
  std::string objects;
  // 50000 openings of {"a": with no closing braces: the value 1 is found before the missing braces
  // are reached, so the search still succeeds.
  for (int i = 0; i < 50000; i++) objects += "{\"a\":";
  objects += "1";
  std::string path = "a";
  // One "a" and 49999 "|a" make a 99999-byte path, one segment per level.
  for (int i = 1; i < 50000; i++) path += "|a";
  EXPECT_EQ(Member(objects, path), "1");
}

TEST_F(JsonTest, StringLiterals) {
  struct Case { const char* literal; std::string text; };
  const Case cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("a\nb\t\"\\\/\b\f\r")", "a\nb\t\"\\/\b\f\r"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {R"("\ud83dx")", "\xED\xA0\xBDx"},          // a lone surrogate stays as it is
      {R"("\u0000")", std::string(1, '\0')},
      {R"("")", ""},
      {R"(x")", ""},
      {R"(")", ""},
  };
  // The NUL case works because Decode returns a std::string with an explicit length, not a C
  // string.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.literal), c.text) << c.literal;
}

}  // namespace
