// A union over a fixed list of bags on the real vyl: the loader turns it
// into a sequence bag that holds a dereference bag of its own, outside the
// program's object list. The run counts the union and shuts down without
// leaving that bag's run-time behind (the leak checker of a sanitizer build
// is switched on for the child).
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// groups: the global record's pairs (global, 1) to (global, 3); lists: for
// (g, k) the k-th bag: first (1, 2), second at five (1 to 5), third (1).
// The second goes through a column reached from the pair's head, so the
// loader makes a bag of its own for it. The union holds 1 to 5.
const char KINDS[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
fn: BUILD_HOLDER global natural
count: CONSTANT_COLUMN_NATURAL global natural 3
head: KEY_COLUMN_LEFT fn
tail: KEY_COLUMN_RIGHT fn
five: CONSTANT_COLUMN_NATURAL global natural 5
first: CONSTANT_BAG (CONSTANT_COLUMN_NATURAL global natural 2) natural
second: CONSTANT_BAG (SELF_COLUMN natural) natural
third: CONSTANT_BAG (CONSTANT_COLUMN_NATURAL global natural 1) natural
groups: NEST_BAG (CONSTANT_BAG count natural) fn
lists: ENUMERATED_BAG tail [(DEREFERENCE_BAG head first) (DEREFERENCE_BAG (DEREFERENCE_COLUMN head five) second) (DEREFERENCE_BAG head third)]
all: UNION_BAG groups lists
size: COUNT_COLUMN all natural
file: CONSTANT_COLUMN_STRING global string "seq.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string file nl) write
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "seq.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
)";

const char MAIN[] =
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD file create) (DEREFERENCE_METHOD size decimal) newline exit])";

class SequenceBagVylTest : public TempDirTest {};

TEST_F(SequenceBagVylTest, AUnionOfAFixedListCountsAndShutsDownWithoutLeaks) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, KINDS, MAIN)));
  VylOptions options;
  options.directory = Dir();
  options.args = {"-current", "0", "BLIND"};
  options.env = {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"};
  VylRun r = RunVyl(options);
  if (r.err.find("LeakSanitizer has encountered a fatal error") != std::string::npos)
    GTEST_SKIP() << "the leak checker cannot run here";
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_EQ(r.err.find("detected memory leaks"), std::string::npos) << r.err;
  EXPECT_EQ(r.errorslog, "");
  EXPECT_EQ(ReadFileText(PathOf("seq.txt")), "5\n");
}

}  // namespace
