// When the shell commits, on a clock the test moves: the period with a fixed
// and with an automatic memory limit (where it follows the last collection),
// the hour, critical memory, a requested collection, never inside a step;
// and what a commit leaves: an emptied general pool and the same
// application record. Each case runs a set-up program in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "launcher.h"
#include "launcherfix.h"
#include "main/run.h"
#include "main/runstate.h"
#include "support/commandline.h"
#include "support/fakeclock.h"
#include "support/program.h"
#include "support/warnlog.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/fastmem.h"
#include "util/setup.h"

namespace {

// Counts commits: every commit flushes every exportable object.
class CommitCounter : public Exim {
 public:
  CommitCounter() : Exim("CommitCounter") {}
  bool IsFree() override { return true; }
  void Flush() override { commits++; }
  int commits = 0;
};

class RunFlushTest : public CommandLineTest {
 protected:
  // Loads and sets up the launcher program and starts the run on a fake
  // clock; then settles what the fresh data file asks for (a commit for its
  // growth) and starts counting commits from a clean slate.
  void Launch(FakeClock& clock) {
    Launcher_Start();
    Run::ConsiderFlush();
    clock.Advance(1000);
    Run_CollectionTiming();
    Run_state.prevgctime = 1;
    Run_state.committime = Alarm::Now2();
  }
  void Program() { ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TIERWRITER_LAUNCHER)); }
};

TEST_F(RunFlushTest, AFixedLimitCommitsAfterMoreThanAHundredSeconds) {
  Program();
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "100", "BLIND"}));
  EXPECT_EXIT(
      {
        FakeClock clock(10000000);
        Launch(clock);
        CommitCounter counter;
        CHECK(!::Setup::IsMemoryLimitFlexible());
        for (int round = 1; round <= 3; round++) {
          clock.Advance(100000);
          Run::ConsiderFlush();
          CHECK(counter.commits == round - 1);
          clock.Advance(1);
          Run::ConsiderFlush();
          CHECK(counter.commits == round);
          Run_CollectionTiming();  // nothing is timed with a fixed limit
          CHECK(Run_state.prevgctime == 1 && Run_state.gcstarttime == 0);
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(RunFlushTest, AnAutomaticLimitFollowsTheLastCollection) {
  Program();
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  EXPECT_EXIT(
      {
        FakeClock clock(10000000);
        Launch(clock);
        CommitCounter counter;
        CHECK(::Setup::IsMemoryLimitFlexible());
        clock.Advance(100000);
        Run::ConsiderFlush();
        CHECK(counter.commits == 0);
        clock.Advance(1);
        Run::ConsiderFlush();
        CHECK(counter.commits == 1);
        // While the collection is timed no period runs out.
        clock.Advance(5000);
        CHECK(Run_state.gcstarttime != 0);
        Run_CollectionTiming();
        CHECK(Run_state.prevgctime == 5 && Run_state.gcstarttime == 0);
        // 500 seconds after the commit, not 100.
        clock.Advance(495000);
        Run::ConsiderFlush();
        CHECK(counter.commits == 1);
        clock.Advance(1);
        Run::ConsiderFlush();
        CHECK(counter.commits == 2);
        // An idle method that ran out of time holds the timing back, and with
        // it the next periodic commit (the hour still counts).
        Run_state.lastidlewasnotoff = false;
        clock.Advance(3000000);
        Run_CollectionTiming();
        Run::ConsiderFlush();
        CHECK(counter.commits == 2);
        clock.Advance(600001);
        Run::ConsiderFlush();
        CHECK(counter.commits == 3);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_THAT(LoggedWarnings(),
              testing::Contains("Garbage collection finished in 5000 milliseconds, pending writes=0"));
}

TEST_F(RunFlushTest, RequestsAndCriticalMemoryCommitAtTheNextChanceButNeverInsideAStep) {
  Program();
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "100", "BLIND"}));
  EXPECT_EXIT(
      {
        FakeClock clock(10000000);
        Launch(clock);
        CommitCounter counter;
        Run::CollectGarbage();
        Run_state.instep = true;
        Run::ConsiderFlush();
        CHECK(counter.commits == 0);
        Run_state.instep = false;
        Run::ConsiderFlush();
        CHECK(counter.commits == 1 && !Run_state.shouldcollectgarbage);
        Run::ConsiderFlush();
        CHECK(counter.commits == 1);
        // Critical memory: the general pool beyond the limit.
        Natural limit = Run_state.criticallimit;
        Run_state.criticallimit = 0;
        Run::RefreshIsCritical();
        Run::ConsiderFlush();
        CHECK(counter.commits == 2);
        Run_state.criticallimit = limit;
        Run::RefreshIsCritical();
        Run::ConsiderFlush();
        CHECK(counter.commits == 2);
        // The step's own consideration: a requested commit at the next step.
        Run::CollectGarbage();
        Run::MainStep(false);
        CHECK(counter.commits == 3);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(RunFlushTest, ACommitEmptiesTheGeneralPoolAndKeepsTheApplicationRecord) {
  Program();
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "100", "BLIND"}));
  EXPECT_EXIT(
      {
        FakeClock clock(10000000);
        Launch(clock);
        std::string before;
        {
          AutoUnlocker<String> frame;
          String text = Run::Application()->ToString();
          before.assign(text.Str(), text.Length());
        }
        for (int i = 0; i < 8; i++) FastMemory<0>::Allocate(1 << 20);  // never given back
        CHECK(FastMemory<0>::Allocated() >= 8u << 20);
        Run::CollectGarbage();
        Run::ConsiderFlush();
        CHECK(FastMemory<0>::Allocated() <= 1u << 20);  // one fresh chunk at most
        CHECK(Run::Application().ref != nullptr);
        AutoUnlocker<String> frame;
        String text = Run::Application()->ToString();
        CHECK(std::string(text.Str(), text.Length()) == before);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_THAT(LoggedWarnings(), testing::Contains(testing::StartsWith("Maximum memory (")));
}

}  // namespace
