// The union and the project bag on the real vyl, read by the bag-reading
// column kinds: a program whose "main" writes what they see of a union of
// lists that share elements, of a projection that maps every element to
// one image, of one through the self column and of one whose images are
// all null, at bytecode versions 12 and 13.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// nums: the global record's naturals 1 to 6; lists: each natural k's
// naturals 1 to k; ones: each natural's natural 1. The lines: whether the
// union holds 6 and 7, the one element of the union of the ones lists and
// of the projection to 3, whether the self projection holds 4, whether the
// null projection is empty.
const char BAGS[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
nums: CONSTANT_BAG (CONSTANT_COLUMN_NATURAL global natural 6) natural
lists: CONSTANT_BAG (SELF_COLUMN natural) natural
ones: CONSTANT_BAG (CONSTANT_COLUMN_NATURAL natural natural 1) natural
all: UNION_BAG nums lists
allones: UNION_BAG nums ones
threes: PROJECT_BAG nums (CONSTANT_COLUMN_NATURAL natural natural 3)
same: PROJECT_BAG nums (SELF_COLUMN natural)
none: PROJECT_BAG nums (NULL_COLUMN natural natural)
yes: CONSTANT_COLUMN_STRING global string "yes"
no: CONSTANT_COLUMN_STRING global string "no"
file: CONSTANT_COLUMN_STRING global string "bags.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string file nl) write
l1: CONDITIONAL_COLUMN (CONTAINS_COLUMN bool all (CONSTANT_COLUMN_NATURAL global natural 6)) yes no
l2: CONDITIONAL_COLUMN (CONTAINS_COLUMN bool all (CONSTANT_COLUMN_NATURAL global natural 7)) yes no
l5: CONDITIONAL_COLUMN (CONTAINS_COLUMN bool same (CONSTANT_COLUMN_NATURAL global natural 4)) yes no
l6: CONDITIONAL_COLUMN (IS_BAG_EMPTY_COLUMN bool none) yes no
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "bags.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
)";

const char MAIN[] =
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD file create)"
    " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file l1) write) newline"
    " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file l2) write) newline"
    " (DEREFERENCE_METHOD (UNIQUE_COLUMN allones) decimal) newline"
    " (DEREFERENCE_METHOD (UNIQUE_COLUMN threes) decimal) newline"
    " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file l5) write) newline"
    " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file l6) write) newline exit])";

class MaterialisedBagsVylTest : public TempDirTest {
 protected:
  void Program(int version) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(version, BAGS, MAIN)));
  }
};

TEST_F(MaterialisedBagsVylTest, TheBagReadingKindsSeeTheUnionAndTheProjections) {
  for (int version : {12, 13}) {
    SCOPED_TRACE(version);
    Program(version);
    EXPECT_EQ(RunBlind(Dir(), "bags.txt"), "yes\nno\n1\n3\nyes\nyes\n");
  }
}

}  // namespace
