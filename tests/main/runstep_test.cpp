// The main loop on a clock the test moves: the timer's speed and the idle
// count, the step budget, recalculation inside a step, the outside queues
// taken last first, image chunks, interrupt signals leading to the exit
// request, and the loop halted by the desktop's commit request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "events/depend.h"
#include "main/run.h"
#include "main/runstate.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "platform/main.h"
#include "support/commandline.h"
#include "support/fakeclock.h"
#include "support/pools.h"
#include "util/autounlo.h"
#include "util/setup.h"
#include "util/timer.h"

namespace {

using testing::ElementsAre;

// What the program's hooks were handed, and whether they take it.
struct Recorder {
  std::vector<std::string> calls;
  bool accept = true;
  int mains = 0;
};
Recorder* recorder = nullptr;

Run_Calls RecordingCalls() {
  Run_Calls c;
  c.mainmethod = [] {
    ++recorder->mains;
    return recorder->accept;
  };
  c.remoteinvokemethod = [](const std::string& p) {
    recorder->calls.push_back("remote " + p);
    return recorder->accept;
  };
  c.filedialogcompletedmethod = [](const std::string& id, const std::string& names) {
    recorder->calls.push_back("dialog " + id + " " + names);
    return recorder->accept;
  };
  c.uploadimagemethod = [](const std::string& id, const std::string& chunk) {
    recorder->calls.push_back("upload " + id + " " + std::to_string(chunk.size()));
    return recorder->accept;
  };
  return c;
}

class RunStepTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    EnsureCoreApplication();
    Setup::SetWorkingDirectory(Dir());
    Run_ResetState();
    // No commit falls due while a test runs.
    Run_state.committime = Alarm::Now2();
    recorder = &record;
    Run::InstallCalls(RecordingCalls());
  }
  void TearDown() override {
    delete Run_state.timer;
    Run_ResetState();
    recorder = nullptr;
    FrameTest::TearDown();
  }

  FakeClock clock{1000000};
  Recorder record;
};

TEST_F(RunStepTest, TheTimerSlowsAtTheSecondIdleStepAndSpeedsUpOnWork) {
  Run_state.timer = new QTimer();
  Run_state.timer->start(0);
  std::vector<int> intervals;
  for (int i = 0; i < 4; ++i) {
    Run::MainStep(false);
    intervals.push_back(Run_state.timer->interval());
  }
  // The first idle step after a busy one keeps 0; each further idle step counts.
  EXPECT_THAT(intervals, ElementsAre(0, 500, 500, 500));
  EXPECT_FALSE(Run::FastMode());
  EXPECT_EQ(Run::Idles(), 3u);

  // New work from outside, and a step that did work, bring it back to 0.
  Run::RemoteInvoke("x");
  EXPECT_EQ(Run_state.timer->interval(), 0);
  Run::SlowDown();
  Run::MainStep(false);
  EXPECT_EQ(Run_state.timer->interval(), 0);
  EXPECT_TRUE(Run::FastMode());

  // Ten slow steps per 10 seconds is all idle; more never wraps below 0.
  Run_Utilization utilization;
  Run_state.idles = 4;
  utilization.WakeUp();
  EXPECT_EQ(Run::Utilization(), 60u);
  EXPECT_EQ(Run::Idles(), 0u);
  Run_state.idles = 20;
  utilization.WakeUp();
  EXPECT_EQ(Run::Utilization(), 0u);
}

TEST_F(RunStepTest, TheStepBudgetIsFiftyMilliseconds) {
  Run::ResetStepTime();
  clock.Advance(50);
  EXPECT_FALSE(Run::StepTooLong());
  EXPECT_FALSE(Run::ShouldStop());
  clock.Advance(1);
  EXPECT_TRUE(Run::StepTooLong());
  EXPECT_TRUE(Run::ShouldStop());
  Run::ResetStepTime();
  EXPECT_FALSE(Run::ShouldStop());
  // A run emptying itself for an exit stops every computation.
  Run::DoExit();
  EXPECT_TRUE(Run::ShouldStop());
}

TEST_F(RunStepTest, OutsideRequestsAreTakenLastFirstOnePerStep) {
  Run::RemoteInvoke("a");
  Run::RemoteInvoke("b");
  Run::FileDialogCompleted("d", "f1");
  EXPECT_TRUE(Run::Step(false));
  EXPECT_TRUE(Run::Step(false));
  EXPECT_TRUE(Run::Step(false));
  EXPECT_FALSE(Run::Step(false));
  EXPECT_THAT(record.calls, ElementsAre("remote b", "remote a", "dialog d f1"));

  // Not taken yet: retried in every step, in the same order of precedence.
  record.calls.clear();
  record.accept = false;
  Run::RemoteInvoke("r");
  Run::FileDialogCompleted("d", "f2");
  EXPECT_FALSE(Run::Step(false));
  EXPECT_FALSE(Run::Step(false));
  EXPECT_THAT(record.calls, ElementsAre("remote r", "dialog d f2", "remote r", "dialog d f2"));
  EXPECT_EQ(Run::RemoteInvokesQueued(), 1u);

  // Without the program's method the request is dropped.
  Run::InstallCalls(Run_Calls());
  EXPECT_FALSE(Run::Step(false));
  EXPECT_EQ(Run::RemoteInvokesQueued(), 0u);
  EXPECT_TRUE(Run_state.filedialogcompletions.empty());
}

TEST_F(RunStepTest, AnImageGoesOverInChunksOf32768Bytes) {
  Run::UploadImage("img", std::string(70000, 'x'));
  record.accept = false;
  EXPECT_FALSE(Run::Step(false));  // not taken: the image stays as it was
  record.accept = true;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Run::Step(false));
  EXPECT_FALSE(Run::Step(false));
  EXPECT_THAT(record.calls,
              ElementsAre("upload img 32768", "upload img 32768", "upload img 32768", "upload img 4464"));
  Run::InstallCalls(Run_Calls());
  Run::UploadImage("img", "y");
  EXPECT_FALSE(Run::Step(false));
  EXPECT_TRUE(Run_state.imagestoupload.empty());
}

TEST_F(RunStepTest, MainRunsUntilItTookPlaceAndNeverCountsAsWork) {
  record.accept = false;
  EXPECT_FALSE(Run::Step(false));
  EXPECT_FALSE(Run::Step(false));
  record.accept = true;
  EXPECT_FALSE(Run::Step(false));
  EXPECT_FALSE(Run::Step(false));
  EXPECT_EQ(record.mains, 3);
}

TEST_F(RunStepTest, InterruptSignalsEndTheLoopAtTheNextStep) {
  for (std::vector<int> raised : {std::vector<int>{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGINT, SIGINT}}) {
    Run_ResetState();
    Run_state.committime = Alarm::Now2();
    Run::InstallInterruptHandlers();
    for (int s : raised) raise(s);
    EXPECT_TRUE(Run::Interrupted());
    EXPECT_FALSE(Run::Empty());
    Run::MainStep(false);
    EXPECT_TRUE(Run::Empty());
    EXPECT_TRUE(Run::ExitRequested());
    Run::RestoreInterruptHandlers();
  }
}

TEST_F(RunStepTest, NoStepRunsOnceTheLoopIsHalted) {
  Run_state.running = true;
  Main_MainStep();
  EXPECT_EQ(record.mains, 1);
  Run::HaltLoop();
  Main_MainStep();
  Main_MainStep();
  EXPECT_EQ(record.mains, 1);
}

TEST(RunStopDeathTest, AStopWithoutAStartIsFatal) {
  EXPECT_EXIT(Run::Stop(), testing::KilledBySignal(SIGABRT), "Error #7ru410");
}

// Recalculation inside the step, on a real engine over a data file.
class RunRecalculateTest : public RunStepTest {
 protected:
  void SetUp() override {
    RunStepTest::SetUp();
    StartPools();
    Run::PutVersion(4321);
    Timer::Setup();
    Persistent::Setup();
    Depend::Setup();
    Depend::Start();
    Run::InstallHooks();
  }
  void TearDown() override {
    Depend::Stop();
    Depend::Shutdown();
    Persistent::Shutdown(true);
    Depend::SetSpeedUp(nullptr);
    // The store's start flags outlive it; later tests expect a process that
    // never started one.
    Store_startedwithemptydata = false;
    Store_startedaftercrash = false;
    RunStepTest::TearDown();
  }
};

class Reader : public Depend {
 public:
  Depend_PrimarySegment segment = 0;
  int recalculated = 0;
  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t) override {
    ++recalculated;
    SegmentRead(segment);
    (void)instance;
    (void)mark;
    (void)level;
    return false;
  }
  void Register() {
    Mark mark = ActiveStep();
    SegmentRead(segment);
    PutSecondary(Instance{1, this}, mark, 1, 0);
  }
};

TEST_F(RunRecalculateTest, ADataChangeSpeedsTheLoopUpAndIsRecalculatedInAStep) {
  Reader reader;
  reader.segment = Depend::PutPrimary(false);
  reader.Register();
  Run::ResetStepTime();
  EXPECT_FALSE(Run::Recalculate(0));  // nothing invalid

  Run::SlowDown();
  ASSERT_FALSE(Run::FastMode());
  Depend::PrimaryChanged(reader.segment);
  EXPECT_TRUE(Run::FastMode());

  // With the budget used up before the first pass: true, nothing done.
  Run::ResetStepTime();
  clock.Advance(51);
  EXPECT_TRUE(Run::Recalculate(0));
  EXPECT_EQ(reader.recalculated, 0);

  EXPECT_TRUE(Run::Step(false));
  EXPECT_EQ(reader.recalculated, 1);
  int steps = 0;
  while (Run::Step(false) && steps < 10) ++steps;
  EXPECT_EQ(reader.recalculated, 1) << steps;
  EXPECT_LT(steps, 10);
}

// A commit drops the file watches with the reads they stood for: a rescan
// of a path then finds no watch map.
TEST_F(RunRecalculateTest, ACommitDropsTheFileWatches) {
  FILE* f = fopen("f", "w");
  ASSERT_TRUE(f);
  fclose(f);
  {
    AutoUnlocker<String> frame;  // a commit comes between steps, with no string left
    Depend::SegmentRead(Depend::PutPrimary(false));
    EXPECT_EQ(LowFile::Size(String("f")), 0u);
    LowFile::RescanOnly(QString("f"));
    LowFile::Size(String("f"));
  }
  Run::Flush();
  EXPECT_DEATH(LowFile::RescanOnly(QString("f")), "Error #7lf45");
}

}  // namespace
