// Every row of the built-in name tables, their defaults and the tables of
// one function, through operator columns made as the loader makes them.
// Values computed independently (data/nametables.py) for numbers, naturals,
// texts, SHA-1 and the calendar; rows that depend on ICU, Qt locales or the
// process locale, and the HTML, JSON, XML and QR rows, against a direct call
// of the native they must bind, on operands where that row answers unlike
// the others of its table.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "kindfix.h"
#include "objects/loadmake.h"
#include "objects/loadtabs.h"
#include "platform/locales.h"
#include "type/collate.h"
#include "type/strcase.h"
#include "type/strhtml.h"
#include "type/strjson.h"
#include "type/strqr.h"
#include "util/alarm.h"
#include "support/testpaths.h"

namespace {

// Fixture that makes operator columns from a signature string: the first letter is the result kind
// and the rest are the operand kinds, with N for numbers, S for texts, U for naturals (held by
// ConstantHolder) and B for bools.
class NameTableTest : public KindTest {
 public:
  // Every lookup in basic uses one of these four letters; any other letter would make
  // std::map::operator[] insert and return a null pointer.
  void SetUp() override {
    KindTest::SetUp();
    basic['N'] = &Make<NumberHolder>();
    basic['S'] = &Make<StringHolder>();
    basic['U'] = &Make<ConstantHolder>();
    basic['B'] = &Make<BoolHolder>();
  }

  // The parameter holder of the operand letters, nested to the left.
  Holder& Parameter(const std::string& operands) {
    // A single letter is the bare basic holder, with no pair around it.
    if (operands.size() == 1) return *basic[operands[0]];
    // shapes caches each multi-letter holder, so a signature seen again reuses its pair holder
    // instead of making another; "SSU" becomes Pair(Parameter("SS"), U), and "SS" becomes Pair(S,
    // S).
    auto it = shapes.find(operands);
    if (it != shapes.end()) return *it->second;
    Holder& h = Pair(Parameter(operands.substr(0, operands.size() - 1)), *basic[operands.back()]);
    shapes[operands] = &h;
    return h;
  }
  // The parameter record of the operands, nested like its holder.
  Recno_Ref Record(const std::string& letters, const std::vector<Recno_Ref>& values) {
    // Mirrors Parameter, so values must hold one entry per letter; for "SSU" with a, b, c the
    // result is Build(SSU holder, Build(SS holder, a, b), c).
    if (letters.size() == 1) return values[0];
    Recno_Ref head = Record(letters.substr(0, letters.size() - 1),
                            std::vector<Recno_Ref>(values.begin(), values.end() - 1));
    return Build(Parameter(letters), head, values.back());
  }
  // A field is "-" for no value, or a two-character prefix such as "s:" followed by the payload;
  // the prefix is skipped without being checked against kind.
  Recno_Ref Decode(char kind, const std::string& field) {
    if (field == "-") return Recno_Ref();
    std::string v = field.substr(2);
    Holder& h = *basic[kind];
    switch (kind) {
      case 'S': {
        std::string bytes;
        // Texts arrive as hex byte pairs, so "s:6869" gives the two bytes "hi"; the loop bound
        // drops an unpaired final digit.
        for (size_t i = 0; i + 1 < v.size(); i += 2) bytes += char(std::stoi(v.substr(i, 2), nullptr, 16));
        return H(h).CreateString(String(bytes.data(), uint32_t(bytes.size())));
      }
      case 'N':
        // The digits go to Number with the flag true, the same integer form that Encode prints
        // back through Raw().
        return H(h).CreateNumber(Number(std::stoll(v), true));
      case 'U':
        return H(h).CreateNatural(Natural(std::stoul(v)));
      default:
        // Any bool payload other than "1" decodes as false.
        return H(h).CreateBool(v == "1");
    }
  }
  // Inverse of Decode, so its output can be compared with the data file's last field: null gives
  // "-", and a text gives lowercase two-digit hex per byte.
  static std::string Encode(char kind, const Recno_Ref& r) {
    if (!r) return "-";
    char buffer[32];
    switch (kind) {
      case 'S': {
        std::string out = "s:";
        String s = r->GetString();
        for (uint32_t i = 0; i < s.Length(); i++) {
          snprintf(buffer, sizeof buffer, "%02x", (unsigned char)s.Str()[i]);
          out += buffer;
        }
        return out;
      }
      case 'N':
        snprintf(buffer, sizeof buffer, "n:%lld", (long long)r->GetNumber().Raw());
        return buffer;
      case 'U':
        snprintf(buffer, sizeof buffer, "u:%u", r->GetNatural());
        return buffer;
      default:
        return r->GetBool() ? "b:1" : "b:0";
    }
  }
  // The value of the operator column that signature and name make.
  Recno_Ref Evaluate(const std::string& signature, const std::string& name,
                     const std::vector<Recno_Ref>& ops) {
    // Drops the result letter; for "USS" the operands are "SS".
    std::string operands = signature.substr(1);
    // The column is made through the same loader entry point the program uses, named "t", with the
    // result holder chosen by the signature's first letter.
    Column& column =
        Own(Loader_MakeOperatorColumn(Parameter(operands), *basic[signature[0]], name.c_str(), "t"));
    // A missing operand short-circuits to a lookup on the null record, so no parameter record is
    // ever built with a hole in it.
    for (const Recno_Ref& r : ops)
      if (!r) return Rt(column).Get(Recno_Ref()).first;
    return Rt(column).Get(Record(operands, ops)).first;
  }

  // The four basic holders, by kind letter.
  std::map<char, Holder*> basic;
  // Pair holders already made, by operand letters.
  std::map<std::string, Holder*> shapes;
};

// Splits a data line on tabs.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // std::getline yields nothing after a final tab, so the empty last field is added back;
  // "SS\tname\t" gives "SS", "name" and "".
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

// Each data line holds the signature, the name, one field per operand and then the expected
// encoding, so "SSU" needs 3 + 2 = 5 fields.
TEST_F(NameTableTest, RowsAndDefaultsAgainstTheOracle) {
  std::ifstream in(TestPaths_SourceDir() + "/tests/runtime/data/nametables.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  std::set<std::string> signatures;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Fields(line);
    const std::string& signature = f[0];
    ASSERT_EQ(f.size(), signature.size() + 2) << line;
    SCOPED_TRACE(line);
    std::vector<Recno_Ref> ops;
    // Field 1 is the name, so the operand for signature letter i is at field i + 1.
    for (size_t i = 1; i < signature.size(); i++) ops.push_back(Decode(signature[i], f[i + 1]));
    EXPECT_EQ(Encode(signature[0], Evaluate(signature, f[1], ops)), f.back());
    signatures.insert(signature);
    checked++;
  }
  // The floor makes a truncated or mostly commented-out data file fail instead of passing with few
  // rows.
  EXPECT_GT(checked, 600);
  EXPECT_EQ(signatures.size(), 22u);  // all but NSS and SNS, checked below against the natives
}

String S(const char* text) { return String(text); }

TEST_F(NameTableTest, LocaleAndMarkupRowsBindTheirNatives) {
  const char* html =
      "<html><body><p>one</p><div>t<img src=\"a.png\">w<img src=\"b.png\">o</div></body></html>";
  // One row checked against a direct call of its native.
  struct Direct {
    const char* signature;
    const char* name;
    // Texts are given as raw bytes; naturals and numbers carry a one-letter prefix that the loop
    // strips.
    std::vector<std::string> operands;  // as the oracle encodes them, texts plain
    std::function<std::string()> expected;
  };
  // Renders raw bytes, not hex, to match got below, and renders a null text as "-".
  auto text = [](String s) {
    return s.IsNull() ? std::string("-") : "s:" + std::string(s.Str(), s.Length());
  };
  // A natural of 0 counts as no value here, like an invalid number in the next lambda.
  auto natural = [](Natural n) { return n == 0 ? std::string("-") : "u:" + std::to_string(n); };
  auto number = [](Number n) { return n.IsValid() ? "n:" + std::to_string(n.Raw()) : std::string("-"); };
  std::vector<Direct> cases = {
      {"SSS",
       "String::Capitalize",
       {"h\xc3\xa9llo w\xc3\xb6rld", "de"},
       [&] { return text(String_Case::Capitalize(S("h\xc3\xa9llo w\xc3\xb6rld"), S("de"))); }},
      {"SSS",
       "String::Decapitalize",
       {"H\xc3\x89LLO", "de"},
       [&] { return text(String_Case::Decapitalize(S("H\xc3\x89LLO"), S("de"))); }},
      {"SSS",
       "String::Collate",
       {"b\xc3\xa4r", "sv"},
       [&] { return text(String_Collate::Collate(S("b\xc3\xa4r"), S("sv"))); }},
      {"SSS",
       "String::HtmlPrefixImages",
       {html, "p/"},
       [&] { return text(String_Html::HtmlPrefixImages(S(html), S("p/"))); }},
      {"SSS",
       "String::JsonMemberValue",
       {"{\"a\":{\"b\":5}}", "a|b"},
       [&] { return text(String_Json::JsonMemberValue(S("{\"a\":{\"b\":5}}"), S("a|b"))); }},
      {"SSS",
       "String::XmlPathContent",
       {"<r><t>hi</t></r>", "r/t"},
       [&] { return text(String_Html::XmlPathContent(S("<r><t>hi</t></r>"), S("r/t"))); }},
      {"USS",
       "Alarm::DayFromStr",
       {"en", "3/4/21"},
       [&] { return natural(Alarm::DayFromStr(S("en"), S("3/4/21"))); }},
      {"USU",
       "String::HtmlImagePos",
       {html, "u2"},
       [&] { return natural(String_Html::HtmlImagePos(S(html), 2)); }},
      {"SSU",
       "Alarm::ShortDayStamp",
       {"de", "u19723"},
       [&] { return text(Alarm::ShortDayStamp(S("de"), 19723)); }},
      {"SSU", "Alarm::DayStamp", {"de", "u19723"}, [&] { return text(Alarm::DayStamp(S("de"), 19723)); }},
      {"SSU",
       "Alarm::Timestamp",
       {"de-2", "u1700000000"},
       [&] { return text(Alarm::Timestamp(S("de-2"), 1700000000)); }},
      {"SSU",
       "Alarm::ShortTimeStamp",
       {"de-2", "u1700000000"},
       [&] { return text(Alarm::ShortTimeStamp(S("de-2"), 1700000000)); }},
      {"SSU", "Alarm::MonthStamp", {"de", "u3"}, [&] { return text(Alarm::MonthStamp(S("de"), 3)); }},
      {"SSU",
       "Alarm::ShortMonthStamp",
       {"fr", "u2"},
       [&] { return text(Alarm::ShortMonthStamp(S("fr"), 2)); }},
      {"SSU",
       "String::HtmlImageAt",
       {html, "u2"},
       [&] { return text(String_Html::HtmlImageAt(S(html), 2)); }},
      {"SSU", "String::HtmlTagAt", {html, "u2"}, [&] { return text(String_Html::HtmlTagAt(S(html), 2)); }},
      {"SSU",
       "String::HtmlContentAt",
       {html, "u2"},
       [&] { return text(String_Html::HtmlContentAt(S(html), 2)); }},
      {"SSU", "String::QrCode", {"hello", "u1"}, [&] { return text(String_Qr::QrCode(S("hello"), 1)); }},
      {"SS", "String::HtmlToPlainText", {html}, [&] { return text(String_Html::HtmlToPlainText(S(html))); }},
      {"SS",
       "String::ParseJsonString",
       {"\"a\\nb\""},
       [&] { return text(String_Json::ParseJsonString(S("\"a\\nb\""))); }},
      {"SS",
       "String::RemoveAccents",
       {"h\xc3\xa9llo"},
       [&] { return text(String_Case::RemoveAccents(S("h\xc3\xa9llo"))); }},
      {"US", "String::HtmlImageCount", {html}, [&] { return natural(String_Html::HtmlImageCount(S(html))); }},
      {"US", "String::HtmlTagCount", {html}, [&] { return natural(String_Html::HtmlTagCount(S(html))); }},
      {"SNS",
       "Number::Represent2",
       {"n1234567890", "de"},
       [&] { return text(Number::Represent2(Number(1234567890, true), S("de"))); }},
      {"SNS",
       "Number::Represent3",
       {"n1234567890", "de"},
       [&] { return text(Number::Represent3(Number(1234567890, true), S("de"))); }},
      {"SNS",
       "Number::RepresentDecimal",
       {"n1234567890", "3de"},
       [&] { return text(Number::RepresentDecimal(Number(1234567890, true), S("3de"))); }},
      {"SNS",
       "",
       {"n1234567890", "de"},
       [&] { return text(Number::Represent2(Number(1234567890, true), S("de"))); }},
      {"NSS", "", {"1.234,5", "de"}, [&] { return number(Number::Interpret(S("1.234,5"), S("de"))); }},
      {"NSS",
       "Number::Add",
       {"1,234.5", "en"},
       [&] { return number(Number::Interpret(S("1,234.5"), S("en"))); }},
  };
  for (const Direct& c : cases) {
    std::string signature = c.signature;
    SCOPED_TRACE(signature + " " + c.name);
    std::vector<Recno_Ref> ops;
    for (size_t i = 0; i < c.operands.size(); i++) {
      const std::string& o = c.operands[i];
      char kind = signature[i + 1];
      // Texts are used as given; for U and N the first character is dropped, so "u19723" gives
      // 19723.
      if (kind == 'S')
        ops.push_back(Str(*basic['S'], o));
      else if (kind == 'U')
        ops.push_back(Nat(*basic['U'], Natural(std::stoul(o.substr(1)))));
      else
        ops.push_back(H(*basic['N']).CreateNumber(Number(std::stoll(o.substr(1)), true)));
    }
    Recno_Ref value = Evaluate(signature, c.name, ops);
    // Formats the column's value the way the lambdas format the native's.
    std::string got = !value                ? "-"
                      : signature[0] == 'S' ? "s:" + Bytes(value)
                      : signature[0] == 'U' ? "u:" + std::to_string(value->GetNatural())
                                            : "n:" + std::to_string(value->GetNumber().Raw());
    std::string expected = c.expected();
    EXPECT_NE(expected, "-");  // every chosen operand has a value
    EXPECT_EQ(got, expected);
    // Unlike the table's default row (the row itself excepted).
    std::string fallback = Encode(signature[0], Evaluate(signature, "", ops));
    // Skipped for the default rows themselves, for NSS, where the named row expects the same
    // Number::Interpret result as the default, and for Represent2, whose result the SNS default
    // row also gives.
    if (std::string(c.name) != "" && signature != "NSS" && strcmp(c.name, "Number::Represent2") != 0)
      EXPECT_NE(Encode(signature[0], value), fallback);
  }
}

// Option names resolve to the addresses of static fields, matched exactly: a trailing space or an
// empty name falls back to defaultoption, and both limits start at 0.
TEST_F(NameTableTest, OptionsByName) {
  Natural& soft = Loader_GetOption("Persistent::softlimit");
  Natural& hard = Loader_GetOption("Persistent::hardlimit");
  EXPECT_EQ(&soft, &Loader_Options::softlimit);
  EXPECT_EQ(&hard, &Loader_Options::hardlimit);
  EXPECT_EQ(&Loader_GetOption("Persistent::softlimit "), &Loader_Options::defaultoption);
  EXPECT_EQ(&Loader_GetOption(""), &Loader_Options::defaultoption);
  EXPECT_EQ(soft, 0u);
  EXPECT_EQ(hard, 0u);
}

}  // namespace
