// The splitter and the splitting column over a scripted source bag: cheap
// groups kept nowhere, cut walks answering pending until done, the job list's
// bound, recalculation of only the parts that read a change, the part reader,
// a descending source, and a randomised model against brute force.
#include <gtest/gtest.h>

#include <random>

#include "enginefix.h"
#include "runtime/jobpick.h"
#include "runtime/splittco.h"
#include "support/warnlog.h"

namespace {

// Scans every logged warning and returns true as soon as one contains text anywhere in it; an
// empty log gives false.
bool Logged(const std::string& text) {
  for (const std::string& line : LoggedWarnings())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A test sum: the fold adds the elements' naturals.
struct SumValue {
  struct Instance {};
  uint64_t sum = 0;
  bool Equal(const SumValue& o) const { return sum == o.sum; }
  // Each element adds its natural to the sum and reports level 1. The level is the same whatever
  // the element's value.
  Level Process(Instance&, const Recno_Ref& e) {
    sum += e->GetNatural();
    return Level(1);
  }
  void Combine(Instance&, const SumValue& o) { sum += o.sum; }
  // Reduce is the exact inverse of Combine. Combining a value and then reducing by it leaves the
  // sum as it was.
  void Reduce(Instance&, const SumValue& o) { sum -= o.sum; }
  Recno_Ref GetResult(Instance&) const { return TestNatural::Make(Natural(sum)); }
};

typedef SplittingColumn<CountColumn_Value, BagRunTime_Base> CountColumn;
typedef SplittingColumn<SumValue, BagRunTime_Base> SumColumn;

class SplitterTest : public KindTest {
 protected:
  // Both columns are built later, in MakeColumns, over the ScriptBag made here. The job picker is
  // seeded with a fixed value, so every test starts from the same seed.
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
    bag = std::make_unique<ScriptBag>(&H(*n));
    JobPick_Seed(7);
  }
  // The columns keep the raw bag pointer handed to them in MakeColumns. They are therefore
  // released before the bag they read.
  void TearDown() override {
    count.reset();
    sum.reset();
    bag.reset();
    KindTest::TearDown();
  }
  // The ascending flag must match bag->ascending, because Tiles and the tests compare in the bag's
  // order. The tests that flip the order set both flags.
  void MakeColumns(bool ascending = true) {
    CountColumn_Instance ci;
    ci.type = &H(*n);
    ci.bag = bag.get();
    count = std::make_unique<CountColumn>(ci, bag.get(), ascending, &H(*n), &H(*n), "Count");
    sum = std::make_unique<SumColumn>(SumValue::Instance(), bag.get(), ascending, &H(*n), &H(*n), "Sum");
  }
  // The values from + 1 up to to, by stride (a natural 0 is no record).
  void Fill(Natural group, Natural from, Natural to, Natural stride = 1) {
    // Each value is stored shifted by one. For example, Fill(1, 0, 3000, 10) stores 1, 11, 21, …,
    // 2991, which is 300 elements.
    for (Natural v = from; v < to; v += stride) bag->sets[group].insert(v + 1);
  }
  // Asks until the answer is not pending, the slice switched on again
  // before each ask; the number of asks.
  template <class C>
  int GetAll(C& column, Natural group, Recno_Level& result, int limit = 1000) {
    // An answer counts only if it is not pending and the slice did not go off during the ask.
    // Otherwise the call asks again. After limit asks it returns -1, which every caller's
    // ASSERT_GT rejects.
    for (int i = 1; i <= limit; i++) {
      SliceOff(false);
      result = column.Get(N(group));
      if (!result.second.Pending() && !Timer::IsOff()) return i;
    }
    return -1;
  }
  // A null record, such as the answer for an empty group, reads as 0.
  Natural Value(const Recno_Level& r) { return r.first ? r.first->GetNatural() : 0; }
  Recno_Ref N(Natural v) { return Nat(*n, v); }

  // The stored parts of a group in walk order: each (start, end, count); a
  // gap or an overlap is reported in problem.
  template <class C>
  std::vector<std::pair<Natural, Natural>> Tiles(C& column, Natural group, std::string& problem) {
    // Each returned pair holds a part's start (0 for the first part) and its stored count. The
    // walk begins at the part keyed by a null start, then follows each part's endsbefore until a
    // part has none. The guard of all.size() + 2 steps turns a cycle of parts into the "parts do
    // not end" problem.
    std::vector<std::pair<Natural, Natural>> tiles;
    std::vector<Natural> all = bag->Walk(group);
    Recno_Ref start;
    for (size_t guard = 0; guard < all.size() + 2; guard++) {
      typename C::Parts::Item item;
      column.parts.Lookup(item, Splitter_PartKey(N(group), start));
      if (!item.exists) {
        problem += " missing part at " + Text(start);
        return tiles;
      }
      const auto& data = column.parts.GetData(item);
      Natural s = start ? start->GetNatural() : 0;
      tiles.push_back({s, data.value.value.count});
      // The part holds exactly the elements between its start and its end.
      Natural expected = 0;
      for (Natural v : all) {
        // A null start covers the walk from its beginning, and a null end covers it to its end. In
        // a descending bag both comparisons are reversed.
        bool afterstart = !start || (bag->ascending ? v >= s : v <= s);
        bool beforeend = !data.endsbefore || (bag->ascending ? v < data.endsbefore->GetNatural()
                                                             : v > data.endsbefore->GetNatural());
        if (afterstart && beforeend) expected++;
      }
      if (expected != data.value.value.count)
        problem += " part at " + Text(start) + " counts " + std::to_string(data.value.value.count) + " of " +
                   std::to_string(expected);
      if (!data.endsbefore) return tiles;
      start = data.endsbefore;
    }
    problem += " parts do not end";
    return tiles;
  }

  Holder* n = nullptr;
  std::unique_ptr<ScriptBag> bag;
  std::unique_ptr<CountColumn> count;
  std::unique_ptr<SumColumn> sum;
};

TEST_F(SplitterTest, CheapAndEmptyGroupsAreAnsweredAtOnceAndKeptNowhere) {
  MakeColumns();
  Fill(1, 0, 10);
  // Every read of the source reports this level. Both the cheap answer and the empty group are
  // expected to carry it.
  bag->level = Level(3);
  Recno_Level r = count->Get(N(1));
  EXPECT_EQ(Value(r), 10u);
  EXPECT_EQ(r.second.Get(), 3);
  Recno_Level empty = count->Get(N(2));
  EXPECT_FALSE(empty.first);
  EXPECT_EQ(empty.second.Get(), 3);  // the source's level
  // No group record: nothing, at once.
  EXPECT_FALSE(count->Get(Recno_Ref()).first);
  Recno_Ref position = N(3);
  // With no group record, the count is zero and the position is cleared, so a part reader stops at
  // once.
  EXPECT_EQ(count->Get(Recno_Ref(), position).first.value.count, 0u);
  EXPECT_FALSE(position);
  EXPECT_EQ(count->parts.Size(), 0u);
  EXPECT_EQ(count->groups.Size(), 0u);
}

TEST_F(SplitterTest, CutWalkAnswersPendingUntilItsJobsAreDone) {
  MakeColumns();
  Fill(1, 0, 1000);
  Recno_Level r;
  // The cut is set again before every ask, so no single ask can walk all 1000 elements. The answer
  // stays pending across several asks, and more than two are required.
  bag->offafter = 100;
  r = count->Get(N(1));
  EXPECT_TRUE(r.second.Pending());
  int asks = 1;
  for (; asks < 500; asks++) {
    SliceOff(false);
    bag->offafter = 100;
    r = count->Get(N(1));
    if (!r.second.Pending()) break;
  }
  EXPECT_GT(asks, 2);
  EXPECT_EQ(Value(r), 1000u);
  EXPECT_GT(r.second.Get(), 1);  // read through the group's segment
  std::string problem;
  auto tiles = Tiles(*count, 1, problem);
  EXPECT_EQ(problem, "");
  EXPECT_GT(tiles.size(), 10u);
  CountColumn::Groups::Item item;
  // Once the answer is final, the group's job list must be empty. A job left over would mean an
  // unfinished range.
  count->groups.Lookup(item, Record_RecnoNotNull(N(1)));
  ASSERT_TRUE(item.exists);
  EXPECT_TRUE(count->groups.GetData(item).work.empty());
}

// A fold that the slice stops is kept, cut where it stood, only after
// 1000 ms; sooner it is dropped.
TEST_F(SplitterTest, ASliceEndingAfterASecondCutsThePartWhereItStood) {
  MakeColumns();
  Fill(1, 0, 500);
  bag->clock = &clock;
  // Reading msperstep as the clock advance per step, 20 steps give 200 ms at 10 and 2000 ms at
  // 100. These fall either side of the 1000 ms bound, so only the second round stores one part and
  // one group.
  for (uint64_t ms : {10u, 100u}) {
    Commit();
    bag->msperstep = ms;
    bag->offafter = 20;  // before the cut check would cut
    Recno_Level r = count->Get(N(1));
    SliceOff(false);
    EXPECT_TRUE(r.second.Pending());
    EXPECT_EQ(count->parts.Size(), ms == 10 ? 0u : 1u) << ms;
    EXPECT_EQ(count->groups.Size(), ms == 10 ? 0u : 1u) << ms;
  }
  bag->msperstep = 0;
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), 500u);
}

TEST_F(SplitterTest, FinishJobKeepsAtMost64Entries) {
  SplittingColumn_Group<CountColumn_Value> g;
  // The list holds 61 jobs: [0,10), [10,20), …, [600,610).
  for (Natural i = 0; i < 61; i++) g.work.push_back({N(i * 10), N(i * 10 + 10)});
  Splitter_Work rest;
  for (Natural i = 0; i < 10; i++) rest.push_back({N(1000 + i), N(1001 + i)});
  // The job [5,6) is not in the list, so nothing is finished and the list is unchanged.
  EXPECT_FALSE(g.FinishJob({N(5), N(6)}, rest));
  // Finishing [0,10) leaves 60 jobs, and the 10 new jobs would make 70. Only 64 are kept: 1000,
  // 1001 and 1002 are appended as they are, and the last entry starts at 1003 and reaches to 1010,
  // the end of the final new job.
  ASSERT_TRUE(g.FinishJob({N(0), N(10)}, rest));
  ASSERT_EQ(g.work.size(), 64u);
  EXPECT_EQ(g.work[59].first->GetNatural(), 600u);
  EXPECT_EQ(g.work[60].first->GetNatural(), 1000u);
  EXPECT_EQ(g.work[62].first->GetNatural(), 1002u);
  EXPECT_EQ(g.work[63].first->GetNatural(), 1003u);
  EXPECT_EQ(g.work[63].second->GetNatural(), 1010u);
}

TEST_F(SplitterTest, OneInsertRecalculatesOnlyItsPart) {
  MakeColumns();
  // The group stores the odd values 1 to 3999, which is 2000 elements summing to 2000 × 2000.
  Fill(1, 0, 4000, 2);
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 1, r), 0);
  ASSERT_GT(GetAll(*sum, 1, r), 0);
  std::string problem;
  size_t parts = Tiles(*count, 1, problem).size();
  ASSERT_GT(parts, 20u);
  bag->walked = 0;
  bag->Insert(1, 1002);
  RecalculateAll();
  // Walking about 80 elements per column is the budget for recalculating one part each. Walking
  // all 2000 elements would break it.
  EXPECT_LT(bag->walked, 2 * 80);  // one part of each column, not 2000 elements
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), 2001u);
  ASSERT_GT(GetAll(*sum, 1, r), 0);
  EXPECT_EQ(Value(r), 2000u * 2000u + 1002u);
  Tiles(*count, 1, problem);
  EXPECT_EQ(problem, "");

  // The same elements again: nothing changes.
  bag->walked = 0;
  bag->Remove(1, 1002);
  bag->Insert(1, 1002);
  RecalculateAll();
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), 2001u);
  Tiles(*count, 1, problem);
  EXPECT_EQ(problem, "");
  EXPECT_LT(bag->walked, 2 * 80);
}

TEST_F(SplitterTest, AGrownPartIsCutIntoPiecesThatTileTheGroup) {
  MakeColumns();
  Fill(1, 0, 2000, 10);
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 1, r), 0);
  // The stored values are 1, 11, …, 1991, which is 200 elements. Of 501 to 599, the ten values
  // 501, 511, …, 591 are already present. That adds 89 and gives 289.
  for (Natural v = 501; v < 600; v++) bag->Insert(1, v);
  RecalculateAll();
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), Natural(bag->Walk(1).size()));
  EXPECT_EQ(bag->Walk(1).size(), 289u);
  std::string problem;
  Tiles(*count, 1, problem);
  EXPECT_EQ(problem, "");
}

TEST_F(SplitterTest, ChangedPartIsReportedWhileReportingIsOn) {
  MakeColumns();
  Fill(7, 0, 300);
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 7, r), 0);
  Depend::StartReporting();
  bag->Insert(7, 1000);
  RecalculateAll();
  Depend::StopReporting();
  // While reporting is on, the recalculation of group 7's part is logged. Both expected lines name
  // the column as unknown.
  EXPECT_TRUE(Logged("Recalculate changed: Splitter unknown: 7"));
  count->Report("text", Depend::Instance{});
  EXPECT_TRUE(Logged("Splitter unknown unknown: text"));
}

TEST_F(SplitterTest, PartReaderVisitsThePartsInOrder) {
  MakeColumns();
  Fill(1, 0, 500);
  // Every part from the start, by its end as the next position.
  auto visit = [&](std::vector<Natural>& starts, std::vector<int>& levels) {
    starts.clear();
    levels.clear();
    Natural total = 0;
    Recno_Ref position;
    for (int i = 0; i < 100; i++) {
      starts.push_back(position ? position->GetNatural() : 0);
      auto [value, level] = count->Get(N(1), position);
      EXPECT_FALSE(level.Pending());
      levels.push_back(level.Get());
      total += value.value.count;
      if (!position) break;
    }
    return total;
  };
  std::vector<Natural> starts, again;
  std::vector<int> levels, levelsagain;
  EXPECT_EQ(visit(starts, levels), 500u);
  EXPECT_GT(starts.size(), 5u);
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  // Each stored part has a segment, read one level deeper.
  EXPECT_EQ(levels, std::vector<int>(levels.size(), 2));
  // Again from the value cache, then from the store: the same parts.
  EXPECT_EQ(visit(again, levelsagain), 500u);
  EXPECT_EQ(again, starts);
  EXPECT_EQ(levelsagain, levels);
  Recno::Reset();
  EXPECT_EQ(visit(again, levelsagain), 500u);
  EXPECT_EQ(again, starts);
  EXPECT_EQ(levelsagain, levels);
  // A change reaches the part through its own segment.
  bag->Insert(1, 1000);
  bag->Remove(1, 250);
  bag->Insert(1, 1001);
  RecalculateAll();
  EXPECT_EQ(visit(again, levelsagain), 501u);
  // With the slice switched off, even a part read from the start answers pending.
  SliceOff(true);
  Recno_Ref off;
  EXPECT_TRUE(count->Get(N(1), off).second.Pending());
}

TEST_F(SplitterTest, DescendingSourceGivesTheSameCounts) {
  // The bag and both columns must share the descending order, or Tiles would measure parts in the
  // wrong direction.
  bag->ascending = false;
  MakeColumns(false);
  Fill(1, 0, 3000);
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), 3000u);
  std::string problem;
  EXPECT_GT(Tiles(*count, 1, problem).size(), 10u);
  EXPECT_EQ(problem, "");
  // The value 1500 is present, so removing it and adding 5000 and 11500 gives 3001.
  bag->Insert(1, 5000);
  bag->Remove(1, 1500);
  bag->Insert(1, 1500 + 10000);
  RecalculateAll();
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), 3001u);
  Tiles(*count, 1, problem);
  EXPECT_EQ(problem, "");
}

// A part grown by new elements: its recalculation is cut into pieces, and
// the slice goes off in a later one.
TEST_F(SplitterTest, TheRestOfAPieceCutByTheSliceTakesTheDefaultUntilRequeued) {
  MakeColumns();
  Fill(1, 0, 3000, 10);  // 1, 11, 21, ...
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 1, r), 0);
  // This inserts the 30 values 102, 112, …, 392, all of them new, since the stored values end in
  // 1.
  for (Natural v = 102; v < 400; v += 10) bag->Insert(1, v);
  Natural truth = Natural(bag->Walk(1).size());
  Depend::Empty();
  CountColumn::Entry* part = nullptr;
  for (auto& entry : *count->parts.store) {
    Natural s = entry.first.startswith ? entry.first.startswith->GetNatural() : 0;
    // A part with no end is treated as reaching past every value, so the last part can also match
    // 102.
    Natural e = entry.second->data.endsbefore ? entry.second->data.endsbefore->GetNatural() : 0xFFFFFFFF;
    if (s <= 102 && 102 < e) part = &entry;
  }
  ASSERT_TRUE(part);
  Depend::Instance instance{0, part};
  Depend::Mark mark = Depend::ActiveStep();
  unsigned level = 1;
  bag->offafter = 40;
  // Recalculate is called directly on the part holding 102, with the cut after 40 steps. It
  // replaces instance.pointer with a new entry for the uncut rest. That entry holds count 0 at
  // level 1, so the total stays short of the truth.
  EXPECT_TRUE(count->Recalculate(instance, mark, level, 0));
  SliceOff(false);
  bag->offafter = -1;
  const auto* rest = static_cast<const CountColumn::Entry*>(instance.pointer);
  EXPECT_NE(rest, part);
  EXPECT_EQ(rest->second->data.value.value.count, 0u);
  EXPECT_EQ(rest->second->data.level.Get(), 1);
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_LT(Value(r), truth);
}

TEST_F(SplitterTest, TheEnginesRequeueHealsTheRest) {
  MakeColumns();
  Fill(1, 0, 3000, 10);
  Recno_Level r;
  ASSERT_GT(GetAll(*count, 1, r), 0);
  for (Natural v = 102; v < 400; v += 10) bag->Insert(1, v);
  bag->offafter = 40;
  // The first pass is cut short. The second runs with no cut and must bring back the full count
  // and a gapless tiling.
  RecalculateAll();
  SliceOff(false);
  bag->offafter = -1;
  RecalculateAll();
  ASSERT_GT(GetAll(*count, 1, r), 0);
  EXPECT_EQ(Value(r), Natural(bag->Walk(1).size()));
  std::string problem;
  Tiles(*count, 1, problem);
  EXPECT_EQ(problem, "");
}

// The split points of a descending walk come back in the walk's order, so
// that the new jobs tile the rest of the part.
TEST_F(SplitterTest, ParcelledJobsTileTheRestInTheWalksOrder) {
  for (bool ascending : {true, false}) {
    bag->ascending = ascending;
    bag->sets.clear();
    MakeColumns(ascending);
    Fill(1, 0, 400);
    Counter counter;
    CountColumn::Data data;
    Splitter_Work work;
    // The part is calculated from the group's start with a job list requested. The part ends at
    // the first split point, and the rest of the walk comes back as jobs.
    ASSERT_TRUE(count->Calculate(Splitter_PartKey(N(1), Recno_Ref()), data, counter, false, &work, true));
    ASSERT_TRUE(data.endsbefore);
    ASSERT_GT(work.size(), 2u) << ascending;
    // The first job starts where the part ends. Each job ends where the next one starts and lies
    // in walk order. The last job has no end.
    EXPECT_TRUE(work.front().first.Equal(data.endsbefore));
    for (size_t i = 0; i < work.size(); i++) {
      if (i + 1 < work.size()) {
        EXPECT_TRUE(work[i].second.Equal(work[i + 1].first));
        EXPECT_TRUE(count->Before(work[i].first, work[i].second)) << ascending << " job " << i;
      }
    }
    EXPECT_FALSE(work.back().second);
  }
}

TEST_F(SplitterTest, ModelAgainstBruteForce) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    JobPick_Seed(seed);
    // Seed 2 runs a descending bag, and seeds 1 and 3 run ascending ones.
    bool ascending = seed != 2;
    bag->ascending = ascending;
    bag->sets.clear();
    MakeColumns(ascending);
    // Each of six groups gets a random length below 600 and a stride of 1 to 3. Some groups may be
    // empty.
    for (Natural g = 1; g <= 6; g++) Fill(g, 0, Natural(rng() % 600), 1 + rng() % 3);
    for (int round = 0; round < 12; round++) {
      for (int k = 0; k < 8; k++) {
        Natural g = 1 + rng() % 6, v = 1 + rng() % 800;
        if (rng() % 2)
          bag->Insert(g, v);
        else
          bag->Remove(g, v);
      }
      // Each round makes eight random inserts or removals of values 1 to 800. It then recalculates
      // once with a random cut and once more with the slice on and no cut.
      bag->offafter = long(rng() % 200);
      RecalculateAll();
      SliceOff(false);
      bag->offafter = -1;
      RecalculateAll();
      for (Natural g = 1; g <= 6; g++) {
        std::vector<Natural> all = bag->Walk(g);
        uint64_t expect = 0;
        for (Natural v : all) expect += v;
        Recno_Level r;
        bag->offafter = long(rng() % 300);
        ASSERT_GT(GetAll(*count, g, r), 0);
        EXPECT_EQ(Value(r), Natural(all.size())) << "seed " << seed << " group " << g;
        bag->offafter = -1;
        ASSERT_GT(GetAll(*sum, g, r), 0);
        EXPECT_EQ(Value(r), Natural(expect)) << "seed " << seed << " group " << g;
        std::string problem;
        CountColumn::Groups::Item item;
        count->groups.Lookup(item, Record_RecnoNotNull(N(g)));
        // Only groups that were stored are tiled. Cheap groups are answered without parts, as the
        // first test shows.
        if (item.exists) Tiles(*count, g, problem);
        EXPECT_EQ(problem, "") << "seed " << seed << " group " << g;
      }
      // A commit happens after rounds 3, 7 and 11.
      if (round % 4 == 3) Commit();
    }
    // The columns are released and a commit made before the next seed clears the bag's sets.
    count.reset();
    sum.reset();
    Commit();
  }
}

using SplitterDeathTest = SplitterTest;

TEST_F(SplitterDeathTest, TheBaseRecalculatedIsFatal) {
  typedef Splitter<SplittingColumn_Value<CountColumn_Value, BagRunTime_Base>> Bare;
  Bare::ValueInstance instance;
  Bare bare(instance, &H(*n), &H(*n), "Bare");
  // Calling Recalculated on a Splitter that is not wrapped in a SplittingColumn must end the
  // process with this error text.
  EXPECT_DEATH(bare.Recalculated(N(1), {}, {}, Level(1), Level(2)), "Error #7sp229");
}

}  // namespace
