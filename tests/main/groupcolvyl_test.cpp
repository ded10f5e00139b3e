// The count and aggregate columns on the real vyl: "main" fills a free bag
// with five naturals, and the idle method, which sees main's changes,
// writes their count, their number sum and product and their natural sum
// to a file; a second run over the same data file writes the same.
#include <gtest/gtest.h>

#include <string>

#include "outwriter.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const std::string PROGRAM =
    WindowlessHead("number: NUMBER_HOLDER\n", "string_string: BUILD_HOLDER string string\n") +
    OUT_WRITER + R"(newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string name (CONSTANT_COLUMN_STRING global string "\n")) write
elements: FREE_BAG global natural "Elements"
asnumber: SYSTEM_COLUMN_CONST natural number "Number::FromNatural"
count: COUNT_COLUMN elements natural
sum: AGGREGATE_COLUMN elements asnumber "Sum"
product: AGGREGATE_COLUMN elements asnumber "Product"
naturalsum: AGGREGATE_COLUMN elements (SELF_COLUMN natural) "Sum"
bind "main" (SEQUENCE_METHOD [(DEREFERENCE_METHOD name delete) (DEREFERENCE_METHOD name create) (INSERT_METHOD elements me (CONSTANT_COLUMN_NATURAL global natural 2)) (INSERT_METHOD elements me (CONSTANT_COLUMN_NATURAL global natural 3)) (INSERT_METHOD elements me (CONSTANT_COLUMN_NATURAL global natural 5)) (INSERT_METHOD elements me (CONSTANT_COLUMN_NATURAL global natural 7)) (INSERT_METHOD elements me (CONSTANT_COLUMN_NATURAL global natural 11))])
report: SEQUENCE_METHOD [(DEREFERENCE_METHOD count decimal) newline (DEREFERENCE_METHOD sum decimalnumber) newline (DEREFERENCE_METHOD product decimalnumber) newline (DEREFERENCE_METHOD naturalsum decimal) newline exit]
bind "Application_Idle" (DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) report)
)";

class GroupColumnVylTest : public TempDirTest {};

TEST_F(GroupColumnVylTest, CountSumAndProductOfABagMainFilled) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), PROGRAM));
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE(run);
    EXPECT_EQ(RunBlind(Dir(), "out.txt"), "5\n28\n2310\n28\n");
  }
}

}  // namespace
