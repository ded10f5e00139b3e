// How a run ends, on the real vyl (BLIND): the idle method runs as many
// times a step as "Application_IdleSteps" says, each with its step number;
// a restart asked by the program replaces the process image, so the second
// run keeps the process id, and ".position" is gone; an error report asked
// by the program gives exit code 1 after a clean close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const char NODES[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exists: SYSTEM_COLUMN string bool "LowFile::Exists"
exit: SYSTEM_METHOD global "Toolkit::Exit"
restart: SYSTEM_METHOD global "Run::ResetAndRestartOnExit"
reporterror: SYSTEM_METHOD global "Run::ReportErrorOnExit"
)";

class RunExitVylTest : public TempDirTest {
 protected:
  void Program(const std::string& main, const std::string& idle = "", const std::string& nodes = "",
               int idlesteps = 1) {
    std::string text = LauncherProgram(13, NODES + nodes, main, idle);
    ReplaceOnce(
        text, "\"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural 1)",
        "\"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural " + std::to_string(idlesteps) + ")");
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  }
  VylRun Blind() { return RunVyl(Dir(), {"-current", "0", "BLIND"}); }
};

// Three idle calls a step: the step numbers 1, 2 and 3 reach the idle
// method in order, and the exit asked by the third ends the run before
// the next step calls it again.
TEST_F(RunExitVylTest, TheIdleMethodRunsIdleStepsTimesAStepWithItsNumber) {
  std::string nodes = R"(s: KEY_COLUMN_RIGHT app_natural
three: CONSTANT_COLUMN_NATURAL app_natural natural 3
isthree: EQUAL_COLUMN bool s three
represent: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "idle.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
record: DEREFERENCE_METHOD s (DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") represent)
)";
  Program("(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"idle.txt\") create)",
          "(SEQUENCE_METHOD [record (CONDITIONAL_METHOD isthree (DEREFERENCE_METHOD (SINGLETON_COLUMN "
          "app_natural "
          "global) exit) (NULL_METHOD app_natural))])",
          nodes, 3);
  VylRun r = Blind();
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(ReadFileText(PathOf("idle.txt")), "123");
  EXPECT_EQ(r.errorslog, "");
}

// The first run marks its file and asks for a restart; the process image
// is replaced (same process id in every warning line), ".position" is
// deleted, and the second run, seeing the mark, ends normally.
TEST_F(RunExitVylTest, ARestartKeepsTheProcessIdAndDeletesThePosition) {
  Program(
      "(CONDITIONAL_METHOD (DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING global string \"first\") exists) "
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"second\") create) "
      "exit]) "
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"first\") create) "
      "restart "
      "exit]))");
  WriteFileText(PathOf(".position"), "0 0 640 480\n");
  Background run(Dir(), {"-current", "0", "BLIND"}, PathOf("stderr"));
  int status = run.Wait(60000);
  ASSERT_NE(status, -1) << "vyl did not end";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileText(PathOf("stderr"));
  // The second run ended inside the process the test started.
  EXPECT_TRUE(FileExists(PathOf("first")));
  EXPECT_TRUE(FileExists(PathOf("second")));
  EXPECT_FALSE(FileExists(PathOf(".position")));
  EXPECT_EQ(ReadFileText(PathOf("errors.log")), "");
  // Both runs wrote warnings, all under the one process id.
  std::string warnings = ReadFileText(PathOf("warnings.log"));
  std::set<std::string> pids;
  std::regex pid(R"(\(pid=(\d+)\))");
  for (auto it = std::sregex_iterator(warnings.begin(), warnings.end(), pid); it != std::sregex_iterator();
       ++it)
    pids.insert((*it)[1].str());
  EXPECT_EQ(pids, std::set<std::string>{std::to_string(run.pid)}) << warnings;
  // One "Closing ..." only: the first run is replaced, not closed.
  std::string err = ReadFileText(PathOf("stderr"));
  EXPECT_THAT(err, ::testing::EndsWith("Closing ...\n"));
  EXPECT_EQ(err.find("Closing ..."), err.rfind("Closing ...")) << err;
}

// An error report asked for, then a normal exit: the run closes as usual
// and the exit code is 1.
TEST_F(RunExitVylTest, AnErrorReportAskedForExitsWithOneAfterClosing) {
  Program("(SEQUENCE_METHOD [reporterror exit])");
  VylRun r = Blind();
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("Closing ...\n"));
  EXPECT_EQ(r.errorslog, "");
}

}  // namespace
