// Alarm events on a hand-driven clock: periods, forced classes, the
// once-per-second rule, the wrap of the millisecond clock and day changes.
#include "util/alarm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/clocktest.h"

namespace {

class CountingEvent : public Alarm_Event {
 public:
  void WakeUp() override { ++wakes; }
  int wakes = 0;
};

class AlarmTest : public ClockTest {
 protected:
  AlarmTest() : ClockTest("UTC") {}

  void SetUp() override {
    ClockTest::SetUp();
    Alarm::Stop();
    // Use up classes forced earlier and this second, so that each test
    // starts from a quiet clock.
    Alarm::Step();
    Alarm::Step();
  }
  void TearDown() override {
    Alarm::Stop();
    ClockTest::TearDown();
  }

  // One tick a second for the given seconds; the seconds (counted from 1)
  // at which the event woke.
  std::vector<int> Tick(CountingEvent& event, int seconds) {
    std::vector<int> woke;
    for (int s = 1; s <= seconds; ++s) {
      clock.Advance(1000);
      int before = event.wakes;
      Alarm::Step();
      if (event.wakes != before) woke.push_back(s);
    }
    return woke;
  }
};

TEST_F(AlarmTest, PeriodicEventWakesAtFirstTickThenWhenMoreThanItsPeriodPassed) {
  CountingEvent ten, one, never, forcedonly;
  Alarm::Register(&ten, 10);
  Alarm::Register(&one, 1);
  Alarm::Register(&never, 0);
  Alarm::Register(&forcedonly, -3);
  EXPECT_EQ(Tick(ten, 34), (std::vector<int>{1, 12, 23, 34}));
  EXPECT_EQ(one.wakes, 17);  // every other second
  EXPECT_EQ(never.wakes, 0);
  EXPECT_EQ(forcedonly.wakes, 0);
}

TEST_F(AlarmTest, StepDoesPeriodicWorkOncePerSecond) {
  CountingEvent event;
  Alarm::Register(&event, 1);
  clock.Advance(1000);
  EXPECT_TRUE(Alarm::Step());
  clock.Advance(999 - clock.Ms() % 1000);  // the last millisecond of the same second
  EXPECT_FALSE(Alarm::Step());
  clock.Advance(1000);
  EXPECT_FALSE(Alarm::Step());  // one second since it woke is not more than its period
  clock.Advance(1000);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(event.wakes, 2);
}

TEST_F(AlarmTest, ForcedClassesWakeMatchingListenersOnce) {
  struct Case {
    int32_t period;
    std::vector<int32_t> forces;
    int wakes;
  };
  const Case cases[] = {
      {-3, {-1}, 1},       {-3, {-2}, 1},   {-3, {-4}, 0},     {-3, {-1, -2}, 1},
      {-3, {-1, -1}, 1},   {-64, {-64}, 1}, {-64, {-32}, 0},   {5, {-1, -2, -4}, 0},
      {0, {-127}, 0},      {-4, {3}, 0},    {-4, {-4, 0}, 1},
  };
  for (const Case& c : cases) {
    Alarm::Stop();
    CountingEvent event;
    Alarm::Register(&event, c.period);
    for (int32_t f : c.forces) Alarm::Force(f);
    EXPECT_EQ(Alarm::Step(), c.wakes > 0) << c.period;
    EXPECT_EQ(event.wakes, c.wakes) << c.period;
    // The bits were consumed: the next step in the same second does nothing.
    EXPECT_FALSE(Alarm::Step());
    EXPECT_EQ(event.wakes, c.wakes);
  }
}

TEST_F(AlarmTest, ForceBetweenStepsInOneSecondIsHandledByTheNextStep) {
  CountingEvent periodic, listener;
  Alarm::Register(&periodic, 10);
  Alarm::Register(&listener, -1);
  clock.Advance(1000);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(periodic.wakes, 1);
  Alarm::Force(-1);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(listener.wakes, 1);
  EXPECT_EQ(periodic.wakes, 1);
  // A forced step neither used up a second nor did periodic work.
  clock.Advance(11000);
  Alarm::Force(-1);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(periodic.wakes, 1);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(periodic.wakes, 2);
  EXPECT_EQ(listener.wakes, 2);
}

TEST_F(AlarmTest, EveryPeriodicEventWakesAtTheTickAfterTheClockWraps) {
  CountingEvent short_, long_;
  Alarm::Register(&short_, 5);
  Alarm::Register(&long_, 3600);
  clock.SetMs((1ULL << 32) - 1500);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(short_.wakes, 1);
  EXPECT_EQ(long_.wakes, 1);
  clock.Advance(1000);
  EXPECT_FALSE(Alarm::Step());
  clock.Advance(1000);  // 500 ms past the wrap
  EXPECT_EQ(Alarm::Now2(), 500u);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(short_.wakes, 2);
  EXPECT_EQ(long_.wakes, 2);
}

TEST_F(AlarmTest, EventRegisteredWhileWakingIsKeptAndWokenLater) {
  // Registering from WakeUp grows the list being walked.
  struct Spawner : Alarm_Event {
    std::vector<CountingEvent> children = std::vector<CountingEvent>(50);
    size_t made = 0;
    void WakeUp() override {
      if (made < children.size()) Alarm::Register(&children[made++], -1);
    }
  } spawner;
  for (int i = 0; i < 40; ++i) Alarm::Register(&spawner, -1);
  Alarm::Force(-1);
  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(spawner.made, 40u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(spawner.children[i].wakes, 1);  // reached in the same walk
  Alarm::Force(-1);
  Alarm::Step();
  EXPECT_EQ(spawner.made, 50u);
  for (const CountingEvent& child : spawner.children) EXPECT_GE(child.wakes, 1);
}

TEST_F(AlarmTest, StopRemovesEveryRegistration) {
  CountingEvent periodic, listener;
  Alarm::Register(&periodic, 1);
  Alarm::Register(&listener, -1);
  Alarm::Register(&listener, -1);
  Alarm::Force(-1);
  Alarm::Step();
  EXPECT_EQ(listener.wakes, 2);  // registered twice, woken twice
  Alarm::Stop();
  Alarm::Force(-1);
  EXPECT_FALSE(Alarm::Step());
  clock.Advance(5000);
  EXPECT_FALSE(Alarm::Step());
  EXPECT_EQ(periodic.wakes, 0);
  EXPECT_EQ(listener.wakes, 2);
}

TEST_F(AlarmTest, ClocksReadTheInstalledSource) {
  clock.SetMs((5ULL << 32) + 1234);
  EXPECT_EQ(Alarm::Now2(), 1234u);
  clock.SetWall(4000000000);
  EXPECT_EQ(Alarm::EpochNow(), 4000000000u);
}

TEST_F(AlarmTest, SystemClockRunsForward) {
  Alarm::SetClock(nullptr);
  uint32_t before = Alarm::Now2();
  time_t wall = time(nullptr);
  EXPECT_LE(Alarm::Now2() - before, 1000u);
  EXPECT_LE(Alarm::EpochNow() - (uint32_t)wall, 1u);
  Alarm::SetClock(&clock);
}

TEST_F(AlarmTest, UnreadableClocksAreFatal) {
  EXPECT_EXIT(
      {
        clock.FailMonotonic();
        Alarm::Now2();
      },
      testing::KilledBySignal(SIGABRT), "Error #3al162");
  EXPECT_EXIT(
      {
        clock.SetWall((time_t)-1);
        Alarm::EpochNow();
      },
      testing::KilledBySignal(SIGABRT), "Error #3al578");
}

// --- days per zone ---

std::vector<std::string> WarningMessages(const std::string& log) {
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    size_t colon = line.find(" : ");
    messages.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
    start = end + 1;
  }
  return messages;
}

TEST_F(AlarmTest, DayChangeInAWatchedZoneWarnsAndWakesClassFourInTheNextStep) {
  const time_t day = 20000;                   // 2024-10-04
  clock.SetWall(day * 86400 + 21 * 3600 + 59 * 60 + 58);  // 21:59:58 UTC
  EXPECT_EQ(Alarm::Today(S("")), (uint32_t)day);
  EXPECT_EQ(Alarm::Today(S("-2")), (uint32_t)day);  // 23:59:58 two hours east
  EXPECT_EQ(Alarm::Today(S("+5")), (uint32_t)day);
  CountingEvent listener;
  Alarm::Register(&listener, -4);

  clock.Advance(1000);  // 21:59:59
  EXPECT_FALSE(Alarm::Step());
  clock.Advance(1000);  // 22:00:00: the day changed two hours east only
  EXPECT_FALSE(Alarm::Step());
  EXPECT_EQ(listener.wakes, 0);
  EXPECT_EQ(WarningMessages(ReadFileText(PathOf("warnings.log"))),
            std::vector<std::string>{"Today changed for zone -2"});
  EXPECT_EQ(Alarm::Today(S("-2")), (uint32_t)day + 1);
  EXPECT_EQ(Alarm::Today(S("")), (uint32_t)day);

  EXPECT_TRUE(Alarm::Step());
  EXPECT_EQ(listener.wakes, 1);

  // Midnight in UTC and two hours later five hours west: one warning each.
  clock.Advance(2 * 3600 * 1000);
  Alarm::Step();
  Alarm::Step();
  clock.Advance(5 * 3600 * 1000);
  Alarm::Step();
  Alarm::Step();
  EXPECT_EQ(WarningMessages(ReadFileText(PathOf("warnings.log"))),
            (std::vector<std::string>{"Today changed for zone -2", "Today changed for zone ",
                                      "Today changed for zone +5"}));
  EXPECT_EQ(listener.wakes, 3);
}

TEST_F(AlarmTest, RefusedZoneIsNeitherWatchedNorSwitchedTo) {
  clock.SetWall(20000 * 86400);
  EXPECT_EQ(Alarm::Today(S("/etc/localtime")), 0u);
  clock.Advance(86400 * 1000);
  Alarm::Step();
  std::vector<std::string> messages = WarningMessages(ReadFileText(PathOf("warnings.log")));
  EXPECT_EQ(messages, std::vector<std::string>{"Time zone refused: /etc/localtime"});
}

}  // namespace
