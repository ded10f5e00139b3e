// Late binding and kept values together on the real vyl: a forward column
// bound further down the file, a stored column over it, and a union of
// lists (no index idiom) read by the count column, written with the file
// built-ins at bytecode versions 12 and 13.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// nums: the global record's naturals 1 to 6; lists: each natural k's
// naturals 1 to k; their union is 1 to 6 again, so it counts 6.
const char KINDS[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
fw: FORWARD_COLUMN global string
kept: STORED_COLUMN fw
nums: CONSTANT_BAG (CONSTANT_COLUMN_NATURAL global natural 6) natural
lists: CONSTANT_BAG (SELF_COLUMN natural) natural
all: UNION_BAG nums lists
size: COUNT_COLUMN all natural
file: CONSTANT_COLUMN_STRING global string "late.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string file nl) write
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "late.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
FORWARD_IMPLEMENT_COLUMN (CONSTANT_COLUMN_STRING global string "bound later") fw
)";

const char MAIN[] =
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD file create)"
    " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file kept) write) newline"
    " (DEREFERENCE_METHOD size decimal) newline exit])";

class LateBindingVylTest : public TempDirTest {
 protected:
  void Program(int version) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(version, KINDS, MAIN)));
  }
};

TEST_F(LateBindingVylTest, AStoredForwardColumnAndACountedUnionAreWritten) {
  for (int version : {12, 13}) {
    SCOPED_TRACE(version);
    Program(version);
    EXPECT_EQ(RunBlind(Dir(), "late.txt"), "bound later\n6\n");
  }
}

}  // namespace
