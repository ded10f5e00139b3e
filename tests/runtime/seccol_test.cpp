// The per-record cache of computed columns and the evaluation strategies:
// what is kept where, at which level, the cost gate, the memoised maximum
// cost, marking, and the recalculation of kept values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>

#include "colfix.h"
#include "support/warnlog.h"
#include "util/timer.h"

namespace {

constexpr int TAG = -1001;

// A data segment a test writes: temporary numbers never clash with the
// cache's own, which count down from the top.
Depend_PrimarySegment Cell() { return Depend::PutPrimary(false); }

class SecColTest : public ColumnTest {
 protected:
  Script s;
  ScriptColumn column{"12", false, false, &s};
};

// The stored strategy sends every request through the cache.
using Stored = SecondaryColumn_Stored<TAG>;
using Complex = SecondaryColumn_Complex<TAG>;
using Simple = SecondaryColumn_Simple<TAG>;
using Static = SecondaryColumn_Static<TAG>;

TEST_F(SecColTest, SliceOffAnswersPendingNullBeforeCountingForStaticAndOtherColumns) {
  for (bool isstatic : {false, true}) {
    column.isstatic = isstatic;
    Stored cache(column);
    SliceOff(true);
    uint32_t before = Counter::Wasted();
    Recno_Level r = cache.Get2(N(1), nullptr);
    EXPECT_TRUE(r.first.IsNull());
    EXPECT_EQ(r.second.Get(), -1);
    EXPECT_EQ(Counter::Wasted(), before);
    EXPECT_EQ(s.gets, 0);
    SliceOff(false);
    // Nothing was kept: the next request computes.
    cache.Get2(N(1), nullptr);
    EXPECT_EQ(s.gets, 1);
    EXPECT_EQ(cache.cells.Size(), 0u);
    s.gets = 0;
  }
}

TEST_F(SecColTest, WorkOfThirtyTwoUnitsStaysInTheSlotThirtyThreeIsKeptOneLevelDeeper) {
  Depend_PrimarySegment cell = Cell();
  s.reads = {cell};
  struct Case {
    uint32_t work;
    int computed;
    bool kept;
    int answered;
  };
  for (Case c :
       {Case{32, 1, false, 1}, Case{33, 1, true, 2}, Case{33, -2, true, -3}, Case{200, 3, true, 4}}) {
    SCOPED_TRACE(c.work);
    Recno::Reset();
    s.work = c.work;
    s.level = Level(c.computed);
    Stored cache(column);
    Recno_Level r = cache.Get2(N(5), nullptr);
    EXPECT_EQ(Nat(r.first), 1005u);
    EXPECT_EQ(r.second.Get(), c.answered);
    EXPECT_EQ(cache.cells.Size(), c.kept ? 1u : 0u);
    // A kept value makes its reader depend on the cache's segment.
    EXPECT_EQ(Depend::LastSegmentRead() == cell, !c.kept);
    // The slot answers the same; after the slots are cleared the store does.
    r = cache.Get2(N(5), nullptr);
    EXPECT_EQ(r.second.Get(), c.answered);
    Recno::Reset();
    r = cache.Get2(N(5), nullptr);
    EXPECT_EQ(r.second.Get(), c.answered);
    EXPECT_EQ(s.gets, c.kept ? 1 : 2);
    s.gets = 0;
  }
}

TEST_F(SecColTest, StaticColumnLivesOnlyInTheSlot) {
  column.isstatic = true;
  s.work = 500;
  s.reads = {Cell()};
  Stored cache(column);
  EXPECT_EQ(cache.Get2(N(2), nullptr).second.Get(), 1);
  EXPECT_EQ(cache.Get2(N(2), nullptr).second.Get(), 1);
  EXPECT_EQ(s.gets, 1);
  EXPECT_EQ(cache.cells.Size(), 0u);
  Recno::Reset();
  cache.Get2(N(2), nullptr);
  EXPECT_EQ(s.gets, 2);
}

TEST_F(SecColTest, SliceSwitchedOffByTheComputationKeepsNothing) {
  s.work = 100;
  s.reads = {Cell()};
  s.sliceoff = true;
  Stored cache(column);
  Recno_Level r = cache.Get2(N(3), nullptr);
  EXPECT_TRUE(r.first.IsNull());
  EXPECT_EQ(r.second.Get(), -1);
  EXPECT_EQ(cache.cells.Size(), 0u);
  SliceOff(false);
  s.sliceoff = false;
  EXPECT_EQ(Nat(cache.Get2(N(3), nullptr).first), 1003u);
  EXPECT_EQ(s.gets, 2);
}

TEST_F(SecColTest, PendingValueThatReadNothingIsNotKept) {
  s.work = 100;
  s.level = Level(-1);
  Stored cache(column);
  EXPECT_EQ(cache.Get2(N(3), nullptr).second.Get(), -1);
  EXPECT_EQ(cache.cells.Size(), 0u);
  // A definite one is kept even without reads (until the next commit).
  s.level = Level(1);
  EXPECT_EQ(cache.Get2(N(4), nullptr).second.Get(), 2);
  EXPECT_EQ(cache.cells.Size(), 1u);
  Commit();
  EXPECT_EQ(cache.cells.Size(), 0u);
  EXPECT_EQ(cache.Get2(N(4), nullptr).second.Get(), 2);
  EXPECT_EQ(s.gets, 3);
}

// The records the cache keeps, as keys and as values, are released by the
// commit that drops them, and by a cache that goes with entries left (once
// the record value cache lets them go too).
TEST_F(SecColTest, KeptRecordsAreReleasedWhenTheCacheDropsThem) {
  s.work = 100;  // dear enough to keep
  const int before = TestKinds::alive;
  {
    Stored cache(column);
    for (Natural n = 1; n <= 5; n++) cache.Get2(N(n), nullptr);
    EXPECT_EQ(cache.cells.Size(), 5u);
    EXPECT_EQ(TestKinds::alive, before + 10);
    Commit();
    EXPECT_EQ(cache.cells.Size(), 0u);
    EXPECT_EQ(TestKinds::alive, before);
    for (Natural n = 1; n <= 3; n++) cache.Get2(N(n), nullptr);
    EXPECT_EQ(cache.cells.Size(), 3u);
  }
  // The record value cache holds them too until it is dropped.
  ReleaseValues();
  EXPECT_EQ(TestKinds::alive, before);
}

// An entry inserted and deleted before it reached the table, or put in a
// kept entry's place and deleted again, releases its records with its item.
TEST_F(SecColTest, EntriesDroppedBeforeTheyReachTheTableReleaseTheirRecords) {
  using Item = PersistentColumn::Cells::Item;
  struct Case {
    const char* steps;  // on the item of key: i inserts a value, d deletes
    Natural key;        // 1 is the kept entry's
    size_t size;        // entries afterwards
    int records;        // records the table holds beyond those it held
  };
  const Case cases[] = {
      {"id", 2, 1, 0}, {"idid", 2, 1, 0}, {"idi", 2, 2, 2}, {"did", 1, 0, -2}, {"didi", 1, 1, 0},
  };
  const int before = TestKinds::alive;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.steps) + " on " + std::to_string(c.key));
    Stored cache(column);
    Natural value = 1000;
    auto insert = [&](Item& item) {
      PersistentColumn_RecnoSegment data;
      data.value = Record_RecnoOrNull(N(value++));
      cache.cells.Insert(item, data);
    };
    {
      Item item;
      cache.cells.Lookup(item, Record_RecnoNotNull(N(1)));
      insert(item);
      cache.cells.Release(item);
    }
    const int kept = TestKinds::alive;
    {
      Item item;
      cache.cells.Lookup(item, Record_RecnoNotNull(N(c.key)));
      for (const char* step = c.steps; *step; step++) {
        if (*step == 'i')
          insert(item);
        else
          cache.cells.Delete(item);
      }
      cache.cells.Release(item);
    }
    EXPECT_EQ(cache.cells.Size(), c.size);
    EXPECT_EQ(TestKinds::alive, kept + c.records);
  }
  EXPECT_EQ(TestKinds::alive, before);
}

using SecColDeathTest = SecColTest;

// A released item is spent: deleting through it again is fatal, never a
// free of the entry the table now holds.
TEST_F(SecColDeathTest, AReleasedItemIsSpent) {
  Stored cache(column);
  PersistentColumn::Cells::Item item;
  cache.cells.Lookup(item, Record_RecnoNotNull(N(7)));
  cache.cells.Insert(item, PersistentColumn_RecnoSegment());
  cache.cells.Release(item);
  EXPECT_EQ(cache.cells.Size(), 1u);
  EXPECT_EXIT(
      {
        cache.cells.Delete(item);
        _exit(0);
      },
      testing::KilledBySignal(SIGABRT), "Error #7st660\n");
}

// A reader of the cached column registered as a derived result of its own.
class Reader : public Depend {
 public:
  Stored& cache;
  int recalculated = 0;
  explicit Reader(Stored& c) : cache(c) {}
  void Read() {
    Mark mark = ActiveStep();
    cache.Get2(N(8), nullptr);
    PutSecondary(Instance{1, this}, mark, 5, 0);
  }
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    recalculated++;
    cache.Get2(N(8), nullptr);
    return false;
  }
};

TEST_F(SecColTest, RecalculationAnnouncesAChangeOnlyForANewValueOrLevel) {
  Depend_PrimarySegment cell = Cell();
  s.reads = {cell};
  s.work = 50;
  Stored cache(column);
  Reader reader(cache);
  reader.Read();
  EXPECT_EQ(s.gets, 1);

  // Same value, same level: the reader is left alone.
  Depend::PrimaryChanged(cell);
  RecalculateAll();
  EXPECT_EQ(s.gets, 2);
  EXPECT_EQ(reader.recalculated, 0);

  // Same value, new level (pending before, definite now counts too).
  s.level = Level(-1);
  Depend::StartReporting();
  Depend::PrimaryChanged(cell);
  RecalculateAll();
  EXPECT_EQ(reader.recalculated, 1);
  EXPECT_EQ(cache.Get2(N(8), nullptr).second.Get(), -2);
  s.level = Level(1);
  s.offset = 2000;
  Depend::StartReporting();  // reporting ends when the engine is idle
  Depend::PrimaryChanged(cell);
  RecalculateAll();
  Depend::StopReporting();
  EXPECT_EQ(reader.recalculated, 2);
  EXPECT_EQ(Nat(cache.Get2(N(8), nullptr).first), 2008u);
  bool pendinglines = false, changelines = false;
  for (const std::string& w : LoggedWarnings()) {
    if (w == "Recalculate - changed: SecondaryColumn unknown: 8 = 1008 -> 1008 pending") pendinglines = true;
    if (w == "Recalculate - changed: SecondaryColumn unknown: 8 = 1008 pending -> 2008") changelines = true;
  }
  EXPECT_TRUE(pendinglines);
  EXPECT_TRUE(changelines);
}

TEST_F(SecColTest, RecalculationWithTheSliceOffChangesNothing) {
  Depend_PrimarySegment cell = Cell();
  s.reads = {cell};
  s.work = 50;
  Stored cache(column);
  cache.Get2(N(8), nullptr);
  s.offset = 1;
  s.sliceoff = true;
  Depend::Instance instance{0, nullptr};
  Recno_Level unused;
  Depend_PrimarySegment segment = 0;
  ASSERT_TRUE(cache.ExistsGet(N(8), unused, segment));
  PersistentColumn::Cells::Item item;
  cache.cells.Lookup(item, Record_RecnoNotNull(N(8)));
  instance.pointer = &*cache.cells.GetAddress(item);
  Depend::Mark mark = Depend::ActiveStep();
  unsigned level = 7;
  EXPECT_FALSE(cache.Recalculate(instance, mark, level, 0));
  EXPECT_EQ(level, 7u);
  SliceOff(false);
  Recno_Level stored;
  cache.ExistsGet(N(8), stored, segment);
  EXPECT_EQ(Nat(stored.first), 1008u);
}

TEST_F(SecColTest, ReportNamesTheNode) {
  Stored cache(column);
  cache.Report("hello", Depend::Instance{0, this});
  std::vector<std::string> w = LoggedWarnings();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), "SecondaryColumn " + std::to_string(cache.GetId()) + " - hello");
}

TEST_F(SecColTest, StoredStrategyWarnsWhenAStaticReadIsPending) {
  Stored stored(column);
  EXPECT_EQ(stored.GetMaxCost().Value(), 1u);
  size_t before = LoggedWarnings().size();
  EXPECT_EQ(Nat(stored.GetStatic2(N(1), nullptr)), 1001u);
  EXPECT_EQ(LoggedWarnings().size(), before);
  SliceOff(true);
  EXPECT_TRUE(stored.GetStatic2(N(2), nullptr).IsNull());
  std::vector<std::string> w = LoggedWarnings();
  ASSERT_EQ(w.size(), before + 1);
  EXPECT_EQ(w.back(), "ISOFF - SecondaryColumn::GetStatic with pending");
}

TEST_F(SecColTest, CostGateComputesThirtyOneDirectlyAndCachesThirtyTwoAndUnknown) {
  s.work = 40;
  s.reads = {Cell()};
  for (uint32_t cost : {0u, 31u, 32u, 33u, Cost::Unknown}) {
    SCOPED_TRACE(cost);
    s.cost = Cost(cost);
    Recno::Reset();
    Complex complex(column);
    Recno_Level r = complex.Get2(N(1), nullptr);
    bool cached = cost > 31;
    EXPECT_EQ(r.second.Get(), cached ? 2 : 1);
    EXPECT_EQ(complex.cells.Size(), cached ? 1u : 0u);
  }
}

TEST_F(SecColTest, UnknownCostIsAskedAgainUntilPreparedThenFrozen) {
  s.cost = Cost(Cost::Unknown);
  Complex complex(column);
  complex.Get2(N(1), nullptr);
  complex.Get2(N(2), nullptr);
  EXPECT_EQ(s.costs, 2);
  EXPECT_FALSE(complex.Prepared());
  complex.Prepare();
  EXPECT_TRUE(complex.Prepared());
  EXPECT_EQ(s.costs, 3);
  s.cost = Cost(3);
  EXPECT_EQ(complex.GetMaxCost().Value(), Cost::Unknown);
  complex.Get2(N(3), nullptr);
  EXPECT_EQ(s.costs, 3);
  // A known cost is asked once, also unprepared.
  Simple simple(column);
  EXPECT_EQ(simple.GetMaxCost().Value(), 3u);
  EXPECT_EQ(simple.GetMaxCost().Value(), 3u);
  EXPECT_EQ(s.costs, 4);
}

TEST_F(SecColTest, SharedValuesReachTheEvaluatorOnlyWhereTheStrategyPassesThem) {
  auto* chain = reinterpret_cast<Shareable_Values*>(0x40);
  s.cost = Cost(40);
  s.work = 40;
  Complex complex(column);
  complex.Get2(N(1), chain);
  EXPECT_EQ(s.lastshared, nullptr);
  s.cost = Cost(3);
  Complex cheap(column);
  cheap.Get2(N(1), chain);
  EXPECT_EQ(s.lastshared, nullptr);
  cheap.GetStatic2(N(1), chain);
  EXPECT_EQ(s.lastshared, chain);
  Simple simple(column);
  simple.Get2(N(1), chain);
  EXPECT_EQ(s.lastshared, chain);
  Static st(column);
  st.GetStatic2(N(1), nullptr);
  st.Get2(N(1), chain);
  EXPECT_EQ(s.lastshared, chain);
}

TEST_F(SecColTest, StaticStrategyIsLevelOneCostZeroAndNeverAsksTheEvaluator) {
  s.nulls = true;
  s.level = Level(-4);
  s.cost = Cost(30);
  Static st(column);
  Recno_Level r = st.Get2(N(1), nullptr);
  EXPECT_TRUE(r.first.IsNull());
  EXPECT_EQ(r.second.Get(), 1);
  EXPECT_EQ(st.GetMaxCost().Value(), 0u);
  st.FlagDependencies(1);
  EXPECT_EQ(s.costs, 0);
  EXPECT_EQ(s.gets, 0);
  EXPECT_TRUE(s.flagged.empty());
}

TEST_F(SecColTest, ComplexAndStoredPassMarkingOnOnlyWhenTheirNodeTakesNewBits) {
  Complex complex(column);
  complex.FlagDependencies(0x1);
  complex.FlagDependencies(0x3);
  complex.FlagDependencies(0x4);
  EXPECT_EQ(s.flagged, (std::vector<uint32_t>{0x1, 0x4}));
  EXPECT_EQ(complex.flags, 0x5u);
  Simple simple(column);
  simple.FlagDependencies(0x1);
  simple.FlagDependencies(0x1);
  EXPECT_EQ(s.flagged.size(), 4u);
}

}  // namespace
