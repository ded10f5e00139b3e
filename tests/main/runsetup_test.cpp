// Set-up refuses a program without the shell's required objects: a warning
// naming the first one missing, then a fatal report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "main/run.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/warnlog.h"
#include "tierwriter.h"
#include "util/setup.h"

namespace {

class RunSetupTest : public CommandLineTest {};

TEST_F(RunSetupTest, AMissingRequiredObjectEndsSetUp) {
  std::string bytes, error;
  ASSERT_TRUE(
      TierWriter_Assemble("app: FREE_HOLDER \"Application\"\nbind \"Application\" app\n", bytes, error))
      << error;
  WriteFileText(PathOf("DEFAULT.tier"), bytes);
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

}  // namespace
