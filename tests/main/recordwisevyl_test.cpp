// The record-wise column kinds on the real vyl: a program whose "main"
// writes one line per kind (a choice, a default, a comparison, a test for
// no value, a path through a pair, an order, a nest, a case list, a variant
// cast and back, a record's identity text and back) with the file
// built-ins, at bytecode versions 12 and 13; and a program that creates a
// free record, sets free columns and inserts it into a free bag in one run,
// then writes what the kinds read of the stored values in the next ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// The kinds' columns on the global record, each a text; l1 to l11 are the
// lines. The variant holder declares b before a, so a has code 1, order 0.
const char KINDS[] = R"(string_string: BUILD_HOLDER string string
global_string: BUILD_HOLDER global string
yes: CONSTANT_COLUMN_STRING global string "yes"
no: CONSTANT_COLUMN_STRING global string "no"
none: NULL_COLUMN global string
a: CONSTANT_COLUMN_STRING global string "a"
b: CONSTANT_COLUMN_STRING global string "b"
l1: CONDITIONAL_COLUMN (EQUAL_COLUMN bool a b) yes no
l2: CONDITIONAL_COLUMN (EQUAL_COLUMN bool a (CONSTANT_COLUMN_STRING global string "a")) yes no
l3: CONDITIONAL_COLUMN (IS_EMPTY_COLUMN bool none) yes no
l4: ELSE_COLUMN none b
pair: SELECT_COLUMN string_string a b
l5: DEREFERENCE_COLUMN pair (KEY_COLUMN_RIGHT string_string)
l6: CONDITIONAL_COLUMN (DEREFERENCE_COLUMN pair (LESS_COLUMN bool string_string)) yes no
l7: DEREFERENCE_COLUMN (NEST_COLUMN b global_string) (KEY_COLUMN_RIGHT global_string)
l8: ENUMERATED_COLUMN (CONSTANT_COLUMN_NATURAL global natural 2) [a b yes]
shape: VIRTUAL_HOLDER "Shape"
INHERIT_COLUMN shape natural "b"
upa: INHERIT_COLUMN shape string "a"
wrapped: DEREFERENCE_COLUMN a upa
l9: DEREFERENCE_COLUMN wrapped (PRIVATE_COLUMN shape "a")
l10: CONDITIONAL_COLUMN (IS_EMPTY_COLUMN bool (DEREFERENCE_COLUMN wrapped (PRIVATE_COLUMN shape "b"))) yes no
customer: FREE_HOLDER "Customer"
id: CONSTANT_COLUMN_STRING global string "ABCDEFGHIJKLMNOP1111"
l11: DEREFERENCE_COLUMN (NEW_COLUMN customer id) (RECNO_COLUMN string customer)
name: CONSTANT_COLUMN_STRING global string "kinds.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

const char EXPECTED[] = "no\nyes\nyes\nb\nb\nyes\nb\nb\na\nyes\nABCDEFGHIJKLMNOP1111\n";

// Writes each line of a file, then its line end.
std::string Lines(const char* file, int count) {
  std::string methods;
  for (int i = 1; i <= count; i++)
    methods += " (DEREFERENCE_METHOD (SELECT_COLUMN string_string " + std::string(file) + " l" +
               std::to_string(i) + ") write) (DEREFERENCE_METHOD (SELECT_COLUMN string_string " + file +
               " nl) write)";
  return methods;
}

class RecordWiseVylTest : public TempDirTest {
 protected:
  // The launcher at the given version with the nodes and "main".
  void Program(int version, const std::string& nodes, const std::string& main) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(version, nodes, main)));
  }
  // A run that ends cleanly with the lines it wrote, the file removed first.
  std::string Run(const char* file) { return RunBlind(Dir(), file); }
};

TEST_F(RecordWiseVylTest, EachKindWritesItsLine) {
  // Each version runs twice: the second run finds the data file of the
  // first. The file built-ins append, so each run starts without the file.
  for (int version : {12, 13}) {
    Program(version, KINDS,
            "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create)" + Lines("name", 11) + " exit])");
    for (int run = 1; run <= 2; run++) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", run " << run);
      EXPECT_EQ(Run("kinds.txt"), EXPECTED);
    }
  }
}

// A customer record made by "main" with its name set, kept as the global
// record's last customer and inserted into the customers of the global
// record; l1 to l5 read them back through the kinds.
const char STORED[] = R"(string_string: BUILD_HOLDER string string
customer: FREE_HOLDER "Customer"
name: FREE_COLUMN (NULL_COLUMN customer string) "Customer_Name"
last: FREE_COLUMN (NULL_COLUMN global customer) "Application_Last"
customers: FREE_BAG global customer "Customers"
me: SELF_COLUMN customer
toglobal: SINGLETON_COLUMN customer global
fill: SEQUENCE_METHOD [(ASSIGN_METHOD me name (CONSTANT_COLUMN_STRING customer string "Ada")) (ASSIGN_METHOD toglobal last me) (INSERT_METHOD customers toglobal me)]
new: NEW_DEREFERENCE_METHOD global customer fill
yes: CONSTANT_COLUMN_STRING global string "yes"
no: CONSTANT_COLUMN_STRING global string "no"
text: DEREFERENCE_COLUMN last (RECNO_COLUMN string customer)
back: DEREFERENCE_COLUMN text (NEW_COLUMN customer (SELF_COLUMN string))
l1: DEREFERENCE_COLUMN last name
l2: DEREFERENCE_COLUMN back name
l3: CONDITIONAL_COLUMN (EQUAL_COLUMN bool last back) yes no
l4: CONDITIONAL_COLUMN (IS_EMPTY_COLUMN bool text) no yes
l5: ELSE_COLUMN (DEREFERENCE_COLUMN last (NULL_COLUMN customer string)) l1
file: CONSTANT_COLUMN_STRING global string "stored.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

TEST_F(RecordWiseVylTest, StoredValuesReadThroughTheKindsInLaterRuns) {
  // The first run makes the customer; the later ones find it and write.
  Program(13, STORED,
          "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool last) (SEQUENCE_METHOD [new exit]) "
          "(SEQUENCE_METHOD [(DEREFERENCE_METHOD file create)" +
              Lines("file", 5) + " exit]))");
  EXPECT_EQ(Run("stored.txt"), "<no file>");
  for (int run = 2; run <= 3; run++) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Run("stored.txt"), "Ada\nAda\nyes\nyes\nAda\n");
  }
}

}  // namespace
