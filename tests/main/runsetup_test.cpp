// Set-up refuses a program without the shell's required objects: a warning
// naming the first one missing, then a fatal report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "launcher.h"
#include "main/run.h"
#include "objects/object.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/program.h"
#include "support/warnlog.h"
#include "util/fastmem.h"
#include "util/setup.h"

namespace {

class RunSetupTest : public CommandLineTest {};

TEST_F(RunSetupTest, AMissingRequiredObjectEndsSetUp) {
  // The display modules' names come first in set-up: the prelude has them.
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), "prelude without \"main\"\n"));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0"}));
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
        Run::Setup();
      },
      testing::KilledBySignal(SIGABRT), "Error #6ru440");
  EXPECT_THAT(LoggedWarnings(), testing::Contains("Run::Setup - the program declares no \"main\""));
}

TEST_F(RunSetupTest, OnlyRunTimesLiveOnAfterSetUp) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), "prelude\nc: CONSTANT_COLUMN_NATURAL app natural 42\n"));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "p1", "p2"}));
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::InstallHooks();
        Run::PutVersion(Run::Load() + 36);
        bool loaded = !Run::Objects().empty();
        Run::Setup();
        bool released = Run::Objects().empty() && Run::Holders().empty() &&
                        FastMemory<400>::Allocated() == 0 && Object::InstalledRunTimes() > 0;
        // "Application" makes no record here.
        bool norecord = Run::Application().ref == nullptr;
        Run::Shutdown();
        _exit(!loaded ? 2 : !released ? 3 : !norecord ? 4 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
