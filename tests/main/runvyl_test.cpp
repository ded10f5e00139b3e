// The child-process runner itself: exit codes, output capture, time limit.
#include "support/runvyl.h"

#include <gtest/gtest.h>

#include "support/program.h"
#include "support/testdir.h"

namespace {

// Each test gets its own temporary directory through the fixture; Dir() and PathOf() point into
// it.
class RunVylTest : public TempDirTest {};

TEST_F(RunVylTest, CapturesExitOutputAndLogs) {
  // Written before the run so the result shows that RunVyl reads warnings.log back from the run
  // directory; no errors.log exists, so errorslog comes back empty.
  WriteFileText(PathOf("warnings.log"), "w\n");
  VylOptions o;
  o.directory = Dir();
  o.binary = "/bin/sh";
  o.args = {"-c", "echo out; echo err >&2; exit 3"};
  VylRun r = RunVyl(o);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.warningslog, "w\n");
  EXPECT_EQ(r.errorslog, "");
}

// The 300 ms limit ends a 20 s sleep, so the child is killed with SIGKILL and counts as timed out,
// not exited.
TEST_F(RunVylTest, KillsAfterTheTimeLimit) {
  VylOptions o;
  o.directory = Dir();
  o.binary = "/bin/sleep";
  o.args = {"20"};
  o.timeoutms = 300;
  VylRun r = RunVyl(o);
  EXPECT_TRUE(r.timedout);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGKILL);
}

TEST_F(RunVylTest, RunsTheBuiltBinary) {
  // The executable needs a program to load.
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), "prelude\n"));
  // This overload gives no binary, so the built executable is started with these arguments in the
  // directory.
  VylRun r = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(r.exited);
  EXPECT_FALSE(r.timedout);
}

}  // namespace
