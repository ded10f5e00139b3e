// The evaluation time slice, work counting and cost sums on a hand-driven clock.
#include "util/timer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>

#include "util/clocktest.h"

namespace {

class TimerTest : public ClockTest {
 protected:
  // The clock is set to UTC and moved by hand with clock.Advance and clock.SetMs.
  TimerTest() : ClockTest("UTC") {}

  void SetUp() override {
    ClockTest::SetUp();
    Timer::Setup();
    // Fresh counts, so no test sees units from another.
    Counter_data = Counter_Data();
  }
};

TEST_F(TimerTest, NestedSlicesShareTheOutermostClockAndCounts) {
  Timer::Start(false);
  Counter::Increase(7);
  clock.Advance(300);
  Timer::Start(true);  // nested: the clock and the counts go on
  // The nested call sets strict even though the outer slice was lenient.
  EXPECT_TRUE(Timer_data.strict);
  EXPECT_EQ(Timer::Elapsed(), 300u);
  Counter::Increase(5);
  // 7 units from the outer slice plus 5 from the nested one make 12.
  EXPECT_EQ(Counter::Wasted(), 12u);
  Timer::CheckOff();
  Timer::Stop();
  EXPECT_TRUE(Timer::IsOff());  // only the outermost stop clears the switch
  // The inner Stop moves no units into lost.
  EXPECT_EQ(Counter_data.lost, 0u);
  clock.Advance(300);
  EXPECT_EQ(Timer::Elapsed(), 600u);
  Timer::Stop();
  EXPECT_FALSE(Timer::IsOff());
  EXPECT_EQ(Timer::Elapsed(), 0u);
  // The outer Stop resets the elapsed time and adds the 12 wasted units to lost.
  EXPECT_EQ(Counter_data.lost, 12u);

  // The next slice starts its counts afresh; the run's totals keep growing.
  Timer::Start(false);
  EXPECT_EQ(Counter::Wasted(), 0u);
  Counter::Increase(40);
  Counter evaluation;
  Counter::Increase(33);
  EXPECT_TRUE(evaluation.IsTooBigReset(false));
  Timer::Stop();
  // 40 unsaved units join the earlier 12 (52); the 33 kept units go to stored.
  EXPECT_EQ(Counter_data.lost, 52u);
  EXPECT_EQ(Counter_data.stored, 33u);
}

TEST_F(TimerTest, CheckOffSwitchesOnlyARunningSlice) {
  Timer::CheckOff();
  // Outside a slice CheckOff changes nothing.
  EXPECT_FALSE(Timer::IsOff());
  Timer::Start(false);
  Timer::CheckOff();
  EXPECT_TRUE(Timer::IsOff());
  Timer::Stop();
  EXPECT_FALSE(Timer::IsOff());
}

TEST_F(TimerTest, ResultIsWorthKeepingAboveThirtyTwoUnits) {
  struct Case {
    uint32_t before;  // unsaved units before the evaluation
    uint32_t units;   // units of the evaluation
    bool force;
    bool kept;
  };
  const Case cases[] = {
      {0, 32, false, false}, {0, 33, false, true}, {10, 32, false, false},
      {10, 33, false, true}, {0, 0, true, true},   {5, 1, true, true},
  };
  for (const Case& c : cases) {
    Timer::Start(false);
    Counter::Increase(c.before);
    Counter evaluation;
    for (uint32_t i = 0; i < c.units; ++i) Counter::Increase();
    // Cost counts only units added since the Counter was made, not the "before" units.
    EXPECT_EQ(evaluation.Cost(), c.units);
    // A result is kept when it cost more than 32 units or when force is set: {10, 33} keeps 33 as
    // saved with 10 wasted, and {10, 32} wastes all 42.
    EXPECT_EQ(evaluation.IsTooBigReset(c.force), c.kept) << c.before << " " << c.units;
    EXPECT_EQ(Counter::Wasted(), c.kept ? c.before : c.before + c.units);
    EXPECT_EQ(Counter::Saved(), c.kept ? c.units : 0u);
    Timer::Stop();
  }
}

TEST_F(TimerTest, SliceGoesOffAfterHalfASecondWhenSavedWorkExceedsTenTimesUnsaved) {
  struct Case {
    uint32_t elapsed;
    uint32_t before;  // unsaved units before the evaluation
    uint32_t saved;   // units saved earlier in the slice
    bool off;
  };
  const Case cases[] = {
      {501, 0, 0, true},     // nothing unsaved: any saved work counts
      {500, 0, 0, false},    // not more than 500 ms yet
      {501, 7, 37, false},   // 37 + 33 = 70 is not more than 10 x 7
      {501, 7, 38, true},    // 71 is
      {100000, 100, 0, false},
  };
  for (const Case& c : cases) {
    Timer::Start(false);
    {
      Counter earlier;
      Counter::Increase(c.saved);
      // Forcing makes these c.saved units count as saved before the measured evaluation.
      earlier.IsTooBigReset(true);
    }
    Counter::Increase(c.before);
    clock.Advance(c.elapsed);
    Counter evaluation;
    Counter::Increase(33);
    EXPECT_TRUE(evaluation.IsTooBigReset(false));
    // Off needs more than 500 ms and saved units above ten times the unsaved ones: at 100000 ms,
    // 33 saved against 100 unsaved stays on because 33 is not above 1000.
    EXPECT_EQ(Timer::IsOff(), c.off) << c.elapsed << " " << c.before << " " << c.saved;
    // A result not worth keeping never switches the slice off.
    Timer::Stop();
    Timer::Start(false);
    clock.Advance(c.elapsed);
    Counter small;
    Counter::Increase(32);
    EXPECT_FALSE(small.IsTooBigReset(false));
    EXPECT_FALSE(Timer::IsOff());
    Timer::Stop();
  }
}

TEST_F(TimerTest, ElapsedAcrossTheClockWrapAndBeyondBelief) {
  // Starts 100 ms below 2^32, so the slice crosses the wrap of a 32-bit millisecond count.
  clock.SetMs((1ULL << 32) - 100);
  Timer::Start(false);
  clock.Advance(250);
  // 250 ms are measured across the wrap.
  EXPECT_EQ(Timer::Elapsed(), 250u);
  EXPECT_FALSE(Timer::ShouldBeOff());
  clock.Advance(251);
  EXPECT_TRUE(Timer::ShouldBeOff());
  clock.Advance(1000000000ULL - 501);
  EXPECT_EQ(Timer::Elapsed(), 1000000000u);
  clock.Advance(1);
  // Past 1000000000 ms Elapsed reads 0, and ShouldBeOff turns false again.
  EXPECT_EQ(Timer::Elapsed(), 0u);
  EXPECT_FALSE(Timer::ShouldBeOff());
  Timer::Stop();

  // A slice started at clock 0 is still a running slice.
  clock.SetMs(1ULL << 32);
  Timer::Start(false);
  // At clock 2^32 the low 32 bits are 0, so the baseline is stored as 1; a nonzero baseline marks
  // a running slice, as Start's check below shows.
  EXPECT_EQ(Timer_data.baseline, 1u);
  Timer::CheckOff();
  EXPECT_TRUE(Timer::IsOff());
  Timer::Stop();
}

TEST_F(TimerTest, OnlyLenientSlicesReallyEndAfterASecond) {
  for (bool strict : {false, true}) {
    Timer::Start(strict);
    clock.Advance(1000);
    EXPECT_FALSE(Timer::ShouldReallyBeOff());
    clock.Advance(1);
    // After exactly 1000 ms neither slice has really ended; at 1001 only the lenient one has.
    EXPECT_EQ(Timer::ShouldReallyBeOff(), !strict);
    Timer::Stop();
  }
}

TEST_F(TimerTest, UnbalancedSlicesAreFatal) {
  // Stop without a running slice aborts.
  EXPECT_EXIT(Timer::Stop(), testing::KilledBySignal(SIGABRT), "Error #7ti74");
  EXPECT_EXIT(
      {
        Timer_data.isoff = true;
        Timer::Start(false);
      },
      testing::KilledBySignal(SIGABRT), "Error #7ti53");
  EXPECT_EXIT(
      {
        Timer_data.baseline = 12;
        Timer::Start(false);
      },
      testing::KilledBySignal(SIGABRT), "Error #7ti53");
  EXPECT_EXIT(
      {
        Timer_data.started = 1;
        Timer::Stop();
      },
      testing::KilledBySignal(SIGABRT), "Error #7ti76");
}

TEST(CostTest, SumsSaturateOnlyFromAnOperandOfThirtyTwo) {
  struct Case {
    uint32_t a, b, sum;
  };
  const Case cases[] = {
      {31, 31, 62}, {999999999, 0, 32}, {0, 999999999, 32}, {32, 0, 32}, {0, 32, 32},
      {31, 1, 32},  {1, 2, 3},          {0, 0, 0},          {33, 40, 32},
  };
  // Sums are exact while both operands are below 32 (31 + 31 = 62, 31 + 1 = 32); an operand of 32
  // or more gives 32, as 33 + 40 and 999999999 + 0 do.
  for (const Case& c : cases) EXPECT_EQ(Cost(c.a).Add(Cost(c.b)).Value(), c.sum) << c.a << "+" << c.b;
  EXPECT_TRUE(Cost(62).IsTooBig());
  EXPECT_TRUE(Cost(Cost::TooBig).IsTooBig());
  EXPECT_FALSE(Cost(31).IsTooBig());
  // Unknown wins any Max, even against a known cost.
  EXPECT_EQ(Cost(3).Max(Cost(Cost::Unknown)).Value(), Cost::Unknown);
  EXPECT_EQ(Cost(30).Max(Cost(2)).Value(), 30u);
}

void Ignore(int) {}

TEST(WaitTest, TimedWaitSleepsItsWholeTimeThroughSignals) {
  struct sigaction action = {}, previous;
  // A SIGALRM every 10 ms interrupts the sleep about a dozen times during its 120 ms.
  action.sa_handler = Ignore;  // no SA_RESTART: the sleep is interrupted
  sigaction(SIGALRM, &action, &previous);
  struct itimerval every = {{0, 10000}, {0, 10000}}, off = {};
  setitimer(ITIMER_REAL, &every, nullptr);
  auto start = std::chrono::steady_clock::now();
  TimedWait(120);
  auto slept = std::chrono::steady_clock::now() - start;
  // The timer and the previous handler are restored before the check, so later tests run without
  // signals.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  // TimedWait must resume after each interruption until the full 120 ms have passed.
  EXPECT_GE(slept, std::chrono::milliseconds(120));
}

}  // namespace
