// System columns on the real vyl: a windowless program appends the values of
// system columns with and without operands to a file, through the file
// system methods: command-line parameters, a block of a file, a directory
// entry, and the decimal texts of counters, among them the start-state word
// of a fresh directory and of the run after one killed with SIGKILL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// The program: the reserved objects the set-up needs, then a main method
// that writes one value a line to "out.txt" and ends the run unless the file
// "hang" exists.
const std::string PROGRAM = WindowlessHead("number: NUMBER_HOLDER\n",
                                           "string_string: BUILD_HOLDER string string\n"
                                           "string_natural: BUILD_HOLDER string natural\n") +
                            R"(bind "Application_Idle" (NULL_METHOD app_natural)
name: CONSTANT_COLUMN_STRING global string "out.txt"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string name (CONSTANT_COLUMN_STRING global string "\n")) write
# Appending a text computed from a record of each holder.
parameter: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING natural string "out.txt") (SYSTEM_COLUMN natural string "Setup::ParamString")) write
block: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_natural string "out.txt") (SYSTEM_COLUMN string_natural string "LowFile::ReadBlock")) write
alias: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_natural string "out.txt") (SYSTEM_COLUMN string_natural string "LowFile::DirectoryItemAlias")) write
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "out.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
size: DEREFERENCE_METHOD (SYSTEM_COLUMN string natural "LowFile::Size") decimal
stay: CONDITIONAL_METHOD (SYSTEM_COLUMN string bool "LowFile::Exists") (NULL_METHOD string) (DEREFERENCE_METHOD (SINGLETON_COLUMN string global) exit)
bind "main" (SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global natural 1) parameter) newline (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global natural 2) parameter) newline (DEREFERENCE_METHOD (SELECT_COLUMN string_natural (CONSTANT_COLUMN_STRING global string "data.bin") (CONSTANT_COLUMN_NATURAL global natural 2)) block) newline (DEREFERENCE_METHOD (SELECT_COLUMN string_natural (CONSTANT_COLUMN_STRING global string "sub") (CONSTANT_COLUMN_NATURAL global natural 1)) alias) newline (DEREFERENCE_METHOD (SYSTEM_COLUMN global natural "Setup::ParamCount") decimal) newline (DEREFERENCE_METHOD (SYSTEM_COLUMN global natural "ByteCode::MaximumSupportedVersion") decimal) newline (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string "data.bin") size) newline (DEREFERENCE_METHOD (SYSTEM_COLUMN global natural "Setup::VvmClone") decimal) newline (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string "hang") stay)])
)";

class SystemColumnVylTest : public TempDirTest {};

TEST_F(SystemColumnVylTest, ValuesReachAFileAndTheStartStateFollowsAKill) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), PROGRAM));
  WriteFileText(PathOf("data.bin"), std::string(512, 'a') + std::string(88, 'b'));
  ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0755), 0);
  WriteFileText(PathOf("sub/only.txt"), "x");
  const std::vector<std::string> args = {"-current", "0", "alpha", "beta", "BLIND"};
  // "BLIND" is a parameter too: three of them.
  auto lines = [](const char* state) {
    return "alpha\nbeta\n" + std::string(88, 'b') + "\nonly.txt\n3\n13\n600\n" + state + "\n";
  };

  // A fresh directory: the data file starts empty. The run stays up and is killed.
  WriteFileText(PathOf("hang"), "");
  VylRun first = RunVyl(Dir(), args, 6000);
  EXPECT_TRUE(first.timedout);
  EXPECT_EQ(first.signal, SIGKILL);
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), lines("17956924"));  // 0x112003C

  // The next run finds the data file still marked open.
  ASSERT_EQ(unlink(PathOf("hang").c_str()), 0);
  VylRun second = RunVyl(Dir(), args);
  EXPECT_TRUE(second.exited && second.exitcode == 0) << second.err << second.errorslog;
  EXPECT_EQ(second.errorslog, "");
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), lines("17956924") + lines("34734140"));  // 0x212003C
}

}  // namespace
