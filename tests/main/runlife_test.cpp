// A whole run around the real event loop: launch, idle steps on the timer,
// an interrupt signal, stop, shut-down and close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>
#include <cstdio>

#include "events/depend.h"
#include "main/run.h"
#include "main/runstate.h"
#include "objects/object.h"
#include "persist/store.h"
#include "support/commandline.h"
#include "support/warnlog.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/setup.h"
#include "util/timer.h"

namespace {

using testing::Contains;

class RunLifeTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    // The data file's growth step is fixed once per process: the automatic one.
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0"}));
    Run_ResetState();
    Run::PutVersion(77);
    Timer::Setup();
    Object::StopConstruction();
    Persistent::Setup();
    Guid::Setup();
    Depend::Setup();
    Depend::Start();
    Run::InstallHooks();
  }
  void TearDown() override {
    Depend::SetSpeedUp(nullptr);
    Run_ResetState();
    // The store's start flags outlive it; later tests expect a process that
    // never started one.
    Store_startedwithemptydata = false;
    Store_startedaftercrash = false;
    CommandLineTest::TearDown();
  }
};

TEST_F(RunLifeTest, ASignalEndsTheLoopAndTheRunClosesCleanly) {
  struct sigaction before = {};
  sigaction(SIGTERM, nullptr, &before);
  int mains = 0;
  static int* counter = &mains;
  Run_Calls calls;
  calls.mainmethod = [] {
    ++*counter;
    return true;
  };
  Run::InstallCalls(calls);
  QTimer::singleShot(700, [] { raise(SIGTERM); });
  Run::DoLaunch();
  EXPECT_FALSE(Run::Running());
  EXPECT_TRUE(Run::ExitRequested());
  EXPECT_EQ(mains, 1);
  // The loop slowed down after its second idle step (the signal's step
  // counts as work: recalculation stops at once for the exit).
  EXPECT_GE(Run::Idles(), 1u);
  EXPECT_THAT(LoggedWarnings(), Contains("Setting critical memory limit to " +
                                         std::to_string(Setup::MemoryLimit() * 1048576u)));

  Run::Shutdown();
  // The data file is written back under its plain name.
  char name[64];
  snprintf(name, sizeof name, "primary.%010u.mem", 77u);
  EXPECT_TRUE(FileExists(PathOf(name)));
  EXPECT_FALSE(FileExists(PathOf(std::string(name) + ".lock")));
  // The handlers the run found are back.
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  testing::internal::CaptureStderr();
  Run::Close();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Closing ...\n");
  FastMemory<0>::Start();
}

}  // namespace
