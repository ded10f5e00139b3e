// The variant kinds on the real vyl: a variant "Shape" whose descendants b
// (strings), a (naturals) and ab (the global holder) are declared by
// inherit columns; a virtual column, a parametrised one, a constant one, a
// virtual bag and a virtual method each implement some of them, and "main"
// applies each to a value of every descendant and writes the answers with
// the file built-ins, at bytecode versions 12 and 13.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// The values: va is (a, 7), vb (b, "xy"), upab maps the global record to
// (ab, the global record). A later implementation of a descendant already
// implemented is ignored.
const char KINDS[] = R"(string_string: BUILD_HOLDER string string
natural_string: BUILD_HOLDER natural string
number: NUMBER_HOLDER
shape: VIRTUAL_HOLDER "Shape"
shape_string: BUILD_HOLDER shape string
upb: INHERIT_COLUMN shape string "b"
upa: INHERIT_COLUMN shape natural "a"
upab: INHERIT_COLUMN shape global "ab"
va: DEREFERENCE_COLUMN (CONSTANT_COLUMN_NATURAL global natural 7) upa
vb: DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING global string "xy") upb
none: CONSTANT_COLUMN_STRING global string "none"
param: CONSTANT_COLUMN_STRING global string "+p"
nat2str: DEREFERENCE_COLUMN (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") (SYSTEM_COLUMN_CONST number string "Number::Represent")
concat: SYSTEM_COLUMN_CONST string_string string "String::Concat"
vc: VIRTUAL_COLUMN shape string
IMPLEMENT_COLUMN nat2str vc "a"
IMPLEMENT_COLUMN (SELF_COLUMN string) vc "b"
IMPLEMENT_COLUMN (CONSTANT_COLUMN_STRING natural string "second") vc "a"
pc: VIRTUAL_COLUMN shape_string string
IMPLEMENT_COLUMN (DEREFERENCE_COLUMN (SELECT_COLUMN string_string (DEREFERENCE_COLUMN (KEY_COLUMN_LEFT natural_string) nat2str) (KEY_COLUMN_RIGHT natural_string)) concat) pc "a"
IMPLEMENT_COLUMN concat pc "b"
IMPLEMENT_COLUMN (SELF_COLUMN string) pc "ab"
cc: VIRTUAL_COLUMN_CONST shape string
IMPLEMENT_COLUMN nat2str cc "a"
IMPLEMENT_COLUMN (CONSTANT_COLUMN_STRING global string "const ab") cc "ab"
vbag: VIRTUAL_BAG shape natural
IMPLEMENT_BAG (CONSTANT_BAG (SELF_COLUMN natural) natural) vbag "a"
IMPLEMENT_BAG (CONSTANT_BAG (SYSTEM_COLUMN_CONST string natural "String::Length") natural) vbag "b"
IMPLEMENT_BAG (CONSTANT_BAG (CONSTANT_COLUMN_NATURAL natural natural 1) natural) vbag "a"
count: COUNT_COLUMN vbag natural
file: CONSTANT_COLUMN_STRING global string "virtual.txt"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
vm: VIRTUAL_METHOD shape
IMPLEMENT_METHOD (DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING natural string "virtual.txt") nat2str) write) vm "a"
IMPLEMENT_METHOD (DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING global string "virtual.txt") (CONSTANT_COLUMN_STRING global string "method ab")) write) vm "ab"
IMPLEMENT_METHOD (NULL_METHOD natural) vm "a"
)";

// Each object on each descendant's value, one line each: its label, then
// the answer ("none" for no value) or what the method wrote.
const char EXPECTED[] =
    "vc a: 7\n"
    "vc ab: none\n"
    "vc b: xy\n"
    "pc a: 7+p\n"
    "pc ab: +p\n"
    "pc b: xy+p\n"
    "cc a: 7\n"
    "cc ab: const ab\n"
    "cc b: none\n"
    "vbag a: 7\n"
    "vbag ab: none\n"
    "vbag b: 2\n"
    "vm a: 7\n"
    "vm ab: method ab\n"
    "vm b: \n";

// Writes a global column's text to the file.
std::string Write(const std::string& column) {
  return " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file " + column + ") write)";
}
std::string Text(const std::string& text) {
  return "(CONSTANT_COLUMN_STRING global string \"" + text + "\")";
}

std::string Main() {
  const char* descendants[][2] = {{"a", "va"}, {"ab", "upab"}, {"b", "vb"}};
  std::string methods;
  // The answer of each column on a value, "none" when it has none. The
  // condition and the branch of the conditional read the same columns, so
  // at version 12 these are shared sub-columns and what lies beneath them
  // gets run-times of its own for that context; version 13 shares nothing.
  auto answer = [](const std::string& object, const std::string& value) {
    if (object == "pc") return "(DEREFERENCE_COLUMN (SELECT_COLUMN shape_string " + value + " param) pc)";
    if (object == "vbag") return "(DEREFERENCE_COLUMN (DEREFERENCE_COLUMN " + value + " count) nat2str)";
    return "(DEREFERENCE_COLUMN " + value + " " + object + ")";
  };
  for (const char* object : {"vc", "pc", "cc", "vbag"})
    for (auto& d : descendants)
      methods += Write(Text(std::string(object) + " " + d[0] + ": ")) +
                 Write("(CONDITIONAL_COLUMN (IS_EMPTY_COLUMN bool " + answer(object, d[1]) + ") none " +
                       answer(object, d[1]) + ")") +
                 Write(Text("\\n"));
  for (auto& d : descendants)
    methods += Write(Text(std::string("vm ") + d[0] + ": ")) + " (DEREFERENCE_METHOD " + d[1] + " vm)" +
               Write(Text("\\n"));
  return "(SEQUENCE_METHOD [(DEREFERENCE_METHOD file create)" + methods + " exit])";
}

class VirtualVylTest : public TempDirTest {};

TEST_F(VirtualVylTest, EachVariantKindAnswersForEveryDescendant) {
  // Each version runs twice: the second run finds the data file of the
  // first. Both versions give the same answers.
  for (int version : {12, 13}) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(version, KINDS, Main())));
    for (int run = 1; run <= 2; run++) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", run " << run);
      EXPECT_EQ(RunBlind(Dir(), "virtual.txt"), EXPECTED);
    }
  }
}

}  // namespace
