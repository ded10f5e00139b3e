// JSON string functions: literals and member values as strings.
#include "type/strjson.h"

#include "strtest.h"

namespace {

class StringJsonTest : public StringFunctionTest {};

TEST_F(StringJsonTest, ParseJsonString) {
  struct Case { Operand literal; std::string text; size_t warnings; };
  const Case cases[] = {
      {R"("\u00e9")", "\xC3\xA9", 0},
      {R"("caf\u00e9 \"x\"\n")", "caf\xC3\xA9 \"x\"\n", 0},
      {R"("a" trailing)", "a", 0},
      {R"("")", "", 0},
      {"", "", 0},
      {nullptr, "", 0},
      {R"( "a")", "", 0},          // does not start with a quote
      {R"("abc)", "", 1},          // no closing quote
      {R"("\q")", "", 1},
  };
  for (const Case& c : cases) {
    std::remove("warnings.log");
    String r = String_Json::ParseJsonString(c.literal.Make());
    EXPECT_EQ(Text(r), c.text) << c.literal;
    EXPECT_FALSE(r.IsNull()) << c.literal;
    EXPECT_EQ(LoggedWarnings().size(), c.warnings) << c.literal;
  }
}

TEST_F(StringJsonTest, JsonMemberValue) {
  struct Case { Operand json, path; std::string value; };
  const Case cases[] = {
      {R"({"a":{"b":5}})", "a|b", "5"},
      {R"({"a":[1,2]})", "a", "1"},
      {R"({"a":{},"b":"x"})", "b", "\"x\""},
      {R"({"a":{"b":5}})", "c", "<null>"},
      {R"({"a":{"b":5}})", "a", "<null>"},   // objects are never returned whole
      {nullptr, "a", "<null>"},
      {R"(["x"])", nullptr, "\"x\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(String_Json::JsonMemberValue(c.json.Make(), c.path.Make())), c.value) << c.json << " " << c.path;
  EXPECT_EQ(LoggedWarnings().size(), 3u);  // one for each missing value
}

}  // namespace
