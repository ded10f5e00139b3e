// Forward and stored columns and forward bags on the real vyl: a program
// whose "main" writes lines read through forward columns and bags bound
// further down the file (and some never bound) and through stored columns
// over them, with the file built-ins, at bytecode versions 12 and 13.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// l1 to l6 are the lines; the implementations come after their readers.
const char KINDS[] = R"(string_string: BUILD_HOLDER string string
yes: CONSTANT_COLUMN_STRING global string "yes"
no: CONSTANT_COLUMN_STRING global string "no"
unbound: CONSTANT_COLUMN_STRING global string "unbound"
fw: FORWARD_COLUMN global string
fwconst: FORWARD_COLUMN_CONST global string
never: FORWARD_COLUMN global string
fb: FORWARD_BAG global natural
nobag: FORWARD_BAG global natural
l1: STORED_COLUMN fw
l2: CONDITIONAL_COLUMN (IS_BAG_EMPTY_COLUMN bool fb) yes no
l3: CONDITIONAL_COLUMN (IS_BAG_EMPTY_COLUMN bool nobag) yes no
l4: ELSE_COLUMN never unbound
l5: STORED_COLUMN (CONSTANT_COLUMN_STRING global string "kept")
l6: ELSE_COLUMN fwconst unbound
FORWARD_IMPLEMENT_COLUMN (CONSTANT_COLUMN_STRING global string "early") fw
FORWARD_IMPLEMENT_COLUMN (ELSE_COLUMN (NULL_COLUMN global string) (CONSTANT_COLUMN_STRING global string "late")) fw
FORWARD_IMPLEMENT_COLUMN (CONSTANT_COLUMN_STRING global string "const") fwconst
FORWARD_IMPLEMENT_BAG (CONSTANT_BAG (CONSTANT_COLUMN_NATURAL global natural 3) natural) fb
name: CONSTANT_COLUMN_STRING global string "forward.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

const char EXPECTED[] = "late\nno\nyes\nunbound\nkept\nconst\n";

class ForwardVylTest : public TempDirTest {
 protected:
  void Program(int version) {
    std::string main = "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create)";
    for (int i = 1; i <= 6; i++)
      main += " (DEREFERENCE_METHOD (SELECT_COLUMN string_string name l" + std::to_string(i) +
              ") write) (DEREFERENCE_METHOD (SELECT_COLUMN string_string name nl) write)";
    main += " exit])";
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(version, KINDS, main)));
  }
};

TEST_F(ForwardVylTest, LinesReadThroughLateBindingsAndStoredColumns) {
  for (int version : {12, 13}) {
    Program(version);
    for (int run = 1; run <= 2; run++) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", run " << run);
      EXPECT_EQ(RunBlind(Dir(), "forward.txt"), EXPECTED);
    }
  }
}

}  // namespace
