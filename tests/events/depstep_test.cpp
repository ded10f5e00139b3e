// The dependency engine's recalculation: registration, invalidation by
// changed segments, levels cascading within a step, the time boxes of a pass
// and a step, results cut by the time slice, released and renumbered
// results, the stored chains of readers, and the commit.
#include <gtest/gtest.h>

#include "events/depend.h"
#include "events/depend_state.h"
#include "events/dependfix.h"
#include "type/recnoval.h"
#include "util/startup.h"
#include "util/timer.h"

namespace {

using Numbers = std::vector<uint32_t>;

using DependStepTest = DependTest;

TEST_F(DependStepTest, NothingReadRegistersNothing) {
  FakeOwner owner;
  Depend::Mark mark = Depend::ActiveStep();
  // Nothing was read since the mark, so PutSecondary returns false; the check of
  // calls[0].secondary below shows it also used no secondary number.
  EXPECT_FALSE(owner.PutSecondary(owner.Of(1), mark, 1, 0));
  owner.reads[2] = {5};
  EXPECT_TRUE(owner.Register(2, 1));
  Depend::PrimaryChanged(5);
  // Settle counts only the Step calls that returned true, so the single changed segment with one
  // reader takes exactly one step.
  EXPECT_EQ(Settle(), 1);
  // The first registration took no number: the second one got number 1.
  EXPECT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0].secondary, 1u);
}

TEST_F(DependStepTest, NothingToDo) {
  // A freshly started engine has no pending work, so Step reports it did nothing and leaves the
  // in-step flag clear.
  EXPECT_TRUE(Depend::Empty());
  EXPECT_FALSE(Depend::Step(0));
  EXPECT_FALSE(Depend::InStep());
}

TEST_F(DependStepTest, OnlyReadersOfChangedSegmentsRecalculateAndOnlyOnce) {
  FakeOwner owner;
  owner.reads = {{1, {10, 11}}, {2, {11}}, {3, {12}}};
  for (uint32_t n : {1u, 2u, 3u}) owner.Register(n, 1);
  Depend::PrimaryChanged(10);
  Depend::PrimaryChanged(11);
  // Instance 1 reads both 10 and 11 and 10 is changed twice, yet it must appear once in the calls;
  // instance 3 reads only 12 and must not appear.
  Depend::PrimaryChanged(10);
  EXPECT_FALSE(Depend::Empty());
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(owner.Numbers(), (Numbers{2, 1}));  // highest secondary number first
  for (const FakeOwner::Call& c : owner.calls) {
    // Each recalculation runs inside the step, at the level it was registered with.
    EXPECT_TRUE(c.instep);
    EXPECT_EQ(c.level, 1u);
  }
  EXPECT_FALSE(Depend::InStep());
}

TEST_F(DependStepTest, ReadersAddedAfterAnInvalidationAreFoundByTheNext) {
  FakeOwner owner;
  owner.reads = {{1, {5}}, {2, {5, 6}}, {3, {6}}};
  owner.Register(1, 1);
  Depend::PrimaryChanged(5);
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(owner.Numbers(), (Numbers{1}));
  // 1 read 5 again while recalculated; 2 and 3 come after the change was taken.
  owner.Register(2, 1);
  owner.Register(3, 1);
  // Calls are cleared before each change so that Numbers shows only what that change caused.
  owner.calls.clear();
  Depend::PrimaryChanged(5);
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(owner.Numbers(), (Numbers{2, 1}));
  owner.calls.clear();
  Depend::PrimaryChanged(6);
  EXPECT_EQ(Settle(), 1);
  // 2 read 6 again while recalculated: it is still recalculated once.
  EXPECT_EQ(owner.Numbers(), (Numbers{3, 2}));
}

TEST_F(DependStepTest, LevelsCascadeWithinOneStep) {
  FakeOwner owner;
  // 1 reads 20 and writes 21; 2 reads 21 and writes 22; 3 reads 22.
  owner.reads = {{1, {20}}, {2, {21}}, {3, {22}}};
  owner.writes = {{1, 21}, {2, 22}};
  // Each recalculation writes the segment the next level reads, so one Step has to take up the
  // invalidations its own recalculations cause at higher levels before it returns.
  for (uint32_t n : {3u, 2u, 1u}) owner.Register(n, n);
  Depend::PrimaryChanged(20);
  EXPECT_TRUE(Depend::Step(0));
  EXPECT_EQ(owner.Numbers(), (Numbers{1, 2, 3}));
  // After the cascade nothing is pending, so the next Step finds no work.
  EXPECT_TRUE(Depend::Empty());
  EXPECT_FALSE(Depend::Step(0));
}

TEST_F(DependStepTest, LowerLevelsFirstThenHighestNumberFirst) {
  FakeOwner owner;
  owner.RecalculateSecondary(owner.Of(1), 3);
  owner.RecalculateSecondary(owner.Of(2), 1);
  owner.RecalculateSecondary(owner.Of(3), 2);
  owner.RecalculateSecondary(owner.Of(4), 1);
  owner.RecalculateSecondary(owner.Of(5), 1000000);
  EXPECT_FALSE(Depend::Empty());
  EXPECT_EQ(Settle(), 1);
  // Level 1 holds instances 4 and 2, and 4 runs first as the later one queued; then come the
  // single results of levels 2, 3 and 1000000 in turn.
  EXPECT_EQ(owner.Numbers(), (Numbers{4, 2, 3, 1, 5}));
  EXPECT_EQ(owner.calls[0].level, 1u);
  EXPECT_EQ(owner.calls[4].level, 1000000u);
}

TEST_F(DependStepTest, PassesOfFiftyAndStepsOfFiveHundredMilliseconds) {
  FakeOwner owner;
  for (uint32_t n = 1; n <= 20; n++) {
    owner.reads[n] = {40};
    owner.Register(n, 1);
  }
  // Each recalculation moves the fake clock by 30 ms, so the pass and step limits are reached at
  // fixed points.
  owner.extra = [&](Depend::Instance&, Depend::Mark&, unsigned&, uint32_t) {
    clock.Advance(30);
    return false;
  };
  Depend::PrimaryChanged(40);
  // A pass stops once more than 50 ms passed (after two recalculations of
  // 30 ms); the step stops after the pass that ends beyond 500 ms: 9 passes.
  EXPECT_TRUE(Depend::Step(0));
  EXPECT_EQ(owner.calls.size(), 18u);
  EXPECT_FALSE(Depend::Empty());
  // The second step recalculates the last 2 results and still returns true, because it did work.
  EXPECT_TRUE(Depend::Step(0));
  EXPECT_EQ(owner.calls.size(), 20u);
  EXPECT_FALSE(Depend::Step(0));
}

TEST_F(DependStepTest, ResultCutByTheTimeSliceIsRequeuedWithoutItsReads) {
  FakeOwner owner;
  owner.reads[1] = {30};
  owner.Register(1, 4);
  int runs = 0;
  owner.extra = [&](Depend::Instance&, Depend::Mark&, unsigned&, uint32_t) {
    if (++runs == 1) {
      Depend::SegmentRead(31);
      // The extra's first run reads 31 and then turns the timer off, so that run is treated as cut
      // by the time slice.
      Timer::CheckOff();  // the slice ran out: the result is pending
    } else {
      Depend::SegmentRead(32);
    }
    return false;
  };
  Depend::PrimaryChanged(30);
  EXPECT_EQ(Settle(), 1);
  ASSERT_EQ(owner.calls.size(), 2u);
  // The requeued run keeps the same secondary number and level 4.
  EXPECT_EQ(owner.calls[1].secondary, owner.calls[0].secondary);
  EXPECT_EQ(owner.calls[1].level, 4u);
  // The off flag set during the cut run is cleared by the time the step returns.
  EXPECT_FALSE(Timer::IsOff());

  // The pending run's read of 31 was attributed to nobody; 32 was saved.
  Depend::PrimaryChanged(31);
  // Changing 31 queues nothing, because the cut run's reads were not registered to any reader.
  EXPECT_TRUE(Depend::Empty());
  Depend::PrimaryChanged(32);
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(owner.calls.size(), 3u);
}

TEST_F(DependStepTest, ReleasedResultIsSkipped) {
  FakeOwner owner;
  owner.reads[1] = {50};
  owner.Register(1, 1);
  owner.extra = [&](Depend::Instance& instance, Depend::Mark&, unsigned&, uint32_t) {
    Depend::SegmentRead(50);
    // Clearing the pointer releases the result; it has still read 50, so the reads map keeps it as
    // a reader.
    instance.pointer = nullptr;
    return false;
  };
  Depend::PrimaryChanged(50);
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(owner.calls.size(), 1u);
  Depend::PrimaryChanged(50);
  EXPECT_FALSE(Depend::Empty());  // still a reader of 50, but released
  Settle();
  EXPECT_EQ(owner.calls.size(), 1u);
}

TEST_F(DependStepTest, ResultsOfAnOwnerThatIsGoneAreSkipped) {
  auto owner = std::make_unique<FakeOwner>();
  owner->reads[1] = {51};
  owner->Register(1, 1);
  owner.reset();
  Depend::PrimaryChanged(51);
  // The step still counts as working although the registered owner was destroyed; its entry is
  // skipped rather than called.
  EXPECT_EQ(Settle(), 1);
}

TEST_F(DependStepTest, ChangesOfLevelInstanceAndNumberAreKept) {
  FakeOwner owner;
  owner.reads[1] = {60};
  owner.Register(1, 2);
  owner.extra = [&](Depend::Instance& instance, Depend::Mark&, unsigned& level, uint32_t) {
    Depend::SegmentRead(60);
    // Calls are pushed before extra runs, so calls.size() counts the current run. The first run
    // sets level 7, the second sets number 9, and the third returns true.
    if (owner.calls.size() == 1) level = 7;
    if (owner.calls.size() == 2) instance.number = 9;
    return owner.calls.size() == 3;  // the third run keeps its result under a new number
  };
  // Each of the four rounds changes 60 and recalculates the single result once.
  for (int i = 0; i < 4; i++) {
    Depend::PrimaryChanged(60);
    Settle();
  }
  ASSERT_EQ(owner.calls.size(), 4u);
  EXPECT_EQ(owner.calls[1].level, 7u);
  EXPECT_EQ(owner.calls[2].number, 9u);
  // The renumbered result's reads went to its new number.
  EXPECT_EQ(owner.calls[2].secondary, 1u);
  EXPECT_EQ(owner.calls[3].secondary, 2u);
  EXPECT_EQ(owner.calls[3].number, 9u);
}

TEST_F(DependStepTest, MoveSecondaryOverwritesAnEntry) {
  FakeOwner first, second;
  first.reads[1] = {70};
  first.Register(1, 1);
  // The first owner's registration took secondary 1. Moving onto 1 replaces that entry, so the
  // change of 70 reaches the second owner's instance 8 at level 5.
  second.MoveSecondary(1, 5, second.Of(8));
  Depend::PrimaryChanged(70);
  Settle();
  EXPECT_TRUE(first.calls.empty());
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(second.calls[0].number, 8u);
  EXPECT_EQ(second.calls[0].level, 5u);
}

TEST_F(DependStepTest, CommitResetsNumberingAndMaps) {
  FakeOwner owner;
  owner.reads = {{1, {5}}, {2, {6}}, {3, {7}}};
  owner.Register(1, 1);
  owner.Register(2, 1);
  owner.RecalculateSecondary(owner.Of(4), 2);
  Depend::PrimaryChanged(6);
  // The commit discards the queued instance 4, the pending change of 6 and the reads of 1 and 2.
  Commit();
  // Pending work and every read were forgotten.
  EXPECT_TRUE(Depend::Empty());
  Depend::PrimaryChanged(5);
  EXPECT_FALSE(Depend::Step(0));
  owner.Register(3, 1);
  Depend::PrimaryChanged(7);
  Settle();
  ASSERT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0].number, 3u);
  // Numbering restarted, so the first registration after the commit gets secondary 1 again.
  EXPECT_EQ(owner.calls[0].secondary, 1u);
}

TEST_F(DependStepTest, CachedValueCarriesItsReadsToEveryReader) {
  FakeOwner owner;
  Recno_ValueUser user;
  auto compute = [&](uint32_t reader) {
    Depend::Mark mark = Depend::ActiveStep();
    Recno_ValueGetter getter(user, Recno_Ref());
    Level level;
    if (getter.GetValue(level).IsNone()) {
      Depend::SegmentRead(3);
      Depend::SegmentRead(4);
      getter.ReplaceValue(Recno_Value::Code(17), 0, Level(1));
    }
    owner.PutSecondary(owner.Of(reader), mark, 1, 0);
  };
  compute(1);  // computes and caches
  // The second reader gets the value from the cache and reads no segment itself. It is still
  // recalculated when 4 changes, so the cache hit carries the cached reads into the chain after
  // its mark.
  compute(2);  // a hit
  Depend::PrimaryChanged(4);
  Settle();
  EXPECT_EQ(owner.Numbers(), (Numbers{2, 1}));
}

TEST_F(DependStepTest, ProcessingChangesDropsTheValueCache) {
  Recno_ValueUser user;
  Recno_ValueGetter(user, Recno_Ref()).ReplaceValue(Recno_Value::Code(5), 0, Level(1));
  EXPECT_TRUE(Depend::Empty());
  EXPECT_NE(Recno_valuemaps, nullptr);  // nothing changed: the cache stays
  Depend::PrimaryChanged(99);
  EXPECT_TRUE(Depend::Empty());
  // Empty drops the value cache only once some change has been processed, even a change of a
  // segment that nobody read.
  EXPECT_EQ(Recno_valuemaps, nullptr);
}

TEST_F(DependStepTest, FirstChangeAfterAQuietPeriodSpeedsTheLoopUp) {
  static int speedups = 0;
  Depend::SetSpeedUp([] { speedups++; });
  Depend::PrimaryChanged(1);
  Depend::PrimaryChanged(2);
  EXPECT_EQ(speedups, 1);
  // Empty ends the busy period, so the change of 3 counts as a first change again.
  Depend::Empty();
  Depend::PrimaryChanged(3);
  EXPECT_EQ(speedups, 2);
  // The hook is cleared so that later tests do not call into this test's counter.
  Depend::SetSpeedUp(nullptr);
}

TEST_F(DependStepTest, EmptyRunsRequestedStarts) {
  struct Counted : Startable {
    int starts = 0;
    void Start() override { starts++; }
  } counted;
  Startable::StartAll();
  EXPECT_TRUE(Depend::Empty());
  // StartAll only requests the start; the start itself runs when Empty is called.
  EXPECT_EQ(counted.starts, 1);
}

TEST_F(DependStepTest, ReportingWritesCountsUntilRecalculationCompletes) {
  FakeOwner owner;
  owner.RecalculateSecondary(owner.Of(1), 2);
  Depend::StartReporting();
  EXPECT_TRUE(Depend::ShouldReport());
  Settle();
  // Reporting stays on until a step completes all recalculation; the queued level-2 result, which
  // was never counted, leaves an "Invalid count 0" line in the warnings log.
  EXPECT_FALSE(Depend::ShouldReport());
  EXPECT_NE(ReadFileText(PathOf("warnings.log")).find("Invalid count 0 in level 2"), std::string::npos);
}

TEST_F(DependStepTest, StoredChainsOfReadersAreFollowedAndCleared) {
  FakeOwner owner;
  for (uint32_t n : {1u, 2u, 3u}) owner.RecalculateSecondary(owner.Of(n), 1);
  // Three queued results take secondaries 1 to 3, which the stored chain below refers to.
  Settle();
  owner.calls.clear();
  // Segment 130 (block 2, entry 1) lists secondaries 3 and 1 in two links.
  Depend_Dependencies last;
  last.dependencies = {1};
  uint32_t second = Depend_tables->dependencies.Push(0, last);
  Depend_Dependencies first;
  first.dependencies = {3};
  first.next = second;
  // The first link is pushed after the last one so it can hold the last link's position as next.
  uint32_t head = Depend_tables->dependencies.Push(0, first);
  Depend_Primaries block;
  block.lastdependencies[1] = head;
  auto& table = Depend_tables->primaries;
  Store_Secondary<Record_Natural, Depend_Primaries>::Item item;
  // The block is looked up, inserted and released in the store's usual order.
  table.Lookup(item, Record_Natural(2));
  table.Insert(item, block);
  table.Release(item);

  Depend::PrimaryChanged(130);
  Settle();
  EXPECT_EQ(owner.Numbers(), (Numbers{3, 1}));
  Depend::PrimaryChanged(130);  // the entry was cleared
  EXPECT_TRUE(Depend::Empty());
}

TEST_F(DependStepTest, MisuseIsFatal) {
  FakeOwner owner;
  auto dies = [](std::function<void()> f, const char* report) {
    EXPECT_EXIT(f(), testing::KilledBySignal(SIGABRT), report);
  };
  dies(
      [&] {
        Depend::SegmentRead(1);
        // Registering a reader whose instance has no owner pointer aborts.
        owner.PutSecondary(Depend::Instance{1, nullptr}, 1, 1, 0);
      },
      "Error #7de1519");
  dies([&] { owner.RecalculateSecondary(Depend::Instance{1, nullptr}, 1); }, "Error #7de1519");
  dies(
      [&] {
        owner.RecalculateSecondary(owner.Of(1), 1);
        owner.extra = [](Depend::Instance& i, Depend::Mark&, unsigned&, uint32_t) {
          // A recalculation that releases its instance but returns true, asking to keep the result
          // under a new number, aborts the step.
          i.pointer = nullptr;
          return true;
        };
        Depend::Step(0);
      },
      "Error #7de1747");
  // AfterFlush without a preceding Flush aborts, as does a second Flush in a row.
  dies([] { Depend::AfterFlush(3); }, "Error #7de2212");
  dies([] { Depend::Flush(), Depend::Flush(); }, "Error #7de2173");
  dies(
      [&] {
        Depend::Flush();
        // Queuing a recalculation after Flush, before the commit completes, aborts.
        owner.RecalculateSecondary(owner.Of(1), 1);
      },
      "Error #7de541");
}

}  // namespace
