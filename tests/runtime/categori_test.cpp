// The categorizer engine over a scripted source bag and a test definition
// (each element gives the record element / divisor): cheap groups kept only
// in the value cache, cut walks answering pending until done, duplicate
// removal within a part, levels, recalculation of only the parts that read a
// change, and a randomised model against brute force.
#include "runtime/categori.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "enginefix.h"
#include "runtime/jobpick.h"
#include "support/warnlog.h"

namespace {

bool Logged(const std::string& text) {
  for (const std::string& line : LoggedWarnings())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Walks the source bag's group; each element e contributes e / divisor
// (none when that is 0).
struct TestDefinition {
  ScriptBag* bag = nullptr;
  Natural divisor = 1;
  bool sort = true, unique = false;

  bool NeedsSort() { return sort; }
  bool NeedsUnique() { return unique; }
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start) {
    BagRunTime_Found found = bag->Find(group, start.first);
    Categorizer_Cursor cursor;
    cursor.major = {found.first.first, found.second};
    return Categorizer_Found(found.first.second, cursor);
  }
  Categorizer_Step StepNext(Categorizer_Cursor& cursor) {
    Natural out = cursor.major.first->GetNatural() / divisor;
    Recno_Ref record = out ? bag->holder->CreateNatural(out) : Recno_Ref();
    Categorizer_Cursor next;
    next.major.second = cursor.major.second;
    Level level(1);
    if (cursor.major.second) {
      Recno_Level step = cursor.major.second->StepNext(Recno_Ref());
      next.major.first = step.first;
      level = step.second;
    }
    cursor.major.second = nullptr;
    return Categorizer_Step(record, Categorizer_Found(level, next));
  }
};

typedef Categorizer<TestDefinition> TestCategorizer;

class CategorizerTest : public KindTest {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
    bag = std::make_unique<ScriptBag>(&H(*n));
    JobPick_Seed(11);
  }
  void TearDown() override {
    cat.reset();
    bag.reset();
    KindTest::TearDown();
  }
  void MakeCategorizer(bool ascending = true, Natural divisor = 1, bool unique = false) {
    cat =
        std::make_unique<TestCategorizer>(&H(*n), std::make_pair(&H(*n), nullptr), &H(*n), ascending, "Cat");
    cat->definition.bag = bag.get();
    cat->definition.divisor = divisor;
    cat->definition.unique = unique;
  }
  void Fill(Natural group, Natural from, Natural to, Natural stride = 1) {
    for (Natural v = from; v < to; v += stride) bag->sets[group].insert(v + 1);
  }
  Recno_Ref N(Natural v) { return Nat(*n, v); }

  // The group's result read through Find and StepNext, the level of Find;
  // empty with a pending level while it is not ready.
  std::vector<Natural> Read(Natural group, Level& level) {
    PersistentBag_ComplexCursor cursor;
    Recno_Level first = cat->Find(N(group), Recno_Ref(), cursor, false, true);
    level = first.second;
    std::vector<Natural> out;
    if (level.Pending()) return out;
    for (Recno_Ref r = first.first; r; r = cat->StepNext(cursor)) out.push_back(r->GetNatural());
    return out;
  }
  // Asks until the answer is ready; the number of asks (-1: never).
  int ReadAll(Natural group, std::vector<Natural>& out, Level& level, long offafter = -1) {
    for (int i = 1; i <= 2000; i++) {
      SliceOff(false);
      bag->offafter = offafter;
      out = Read(group, level);
      bag->offafter = -1;
      if (!level.Pending() && !Timer::IsOff()) return i;
      Recno::Reset();
    }
    return -1;
  }
  // What the result must be: every element's record once per occurrence
  // (the result group counts duplicates), in order; unique: once.
  std::vector<Natural> Brute(Natural group, Natural divisor, bool unique, bool ascending = true) {
    std::multiset<Natural> all;
    for (Natural v : bag->Walk(group))
      if (v / divisor) all.insert(v / divisor);
    std::vector<Natural> out;
    for (Natural v : all)
      if (!unique || out.empty() || out.back() != v) out.push_back(v);
    if (!ascending) std::reverse(out.begin(), out.end());
    return out;
  }
  // Where a stored result group's counts differ from the multiplicities of
  // the records (a count is the multiplicity less one).
  std::string Counts(Natural group) {
    std::map<Natural, uint32_t> multiplicity;
    for (Natural v : bag->Walk(group))
      if (v / cat->definition.divisor) multiplicity[v / cat->definition.divisor]++;
    std::vector<std::pair<Natural, uint32_t>> records;
    Leaves(group, 0, records);
    std::string problem;
    for (const auto& [r, count] : records)
      if (count + 1 != multiplicity[r]) problem += " " + std::to_string(r);
    return problem;
  }
  // The records of a stored result group's item and the items below it,
  // each with its count.
  void Leaves(Natural group, uint32_t itemid, std::vector<std::pair<Natural, uint32_t>>& out) {
    TestCategorizer::Groups::Item item;
    cat->groups.Lookup(item, PersistentBag_Key(N(group), itemid));
    if (!item.exists) return;
    const auto& data = cat->groups.GetData(item);
    if (data.sorted.Level() == 1) {
      const Sorted1& branch = data.sorted.Content1();
      for (size_t i = 0; i < branch.size(); i++) Leaves(group, branch.LinkAt(i), out);
      return;
    }
    const Sorted00* records = data.sorted.Get0();
    for (size_t i = 0; records && i < records->size(); i++)
      out.emplace_back((*records)[i]->GetNatural(), data.duplicates.empty() ? 0 : data.duplicates[i]);
  }
  // The distinct records of a result.
  static std::vector<Natural> Distinct(std::vector<Natural> v) {
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }

  Holder* n = nullptr;
  std::unique_ptr<ScriptBag> bag;
  std::unique_ptr<TestCategorizer> cat;
};

TEST_F(CategorizerTest, CheapAndEmptyGroupsLiveOnlyInTheValueCache) {
  MakeCategorizer();
  Fill(1, 0, 5);
  bag->level = Level(2);
  Level level;
  EXPECT_EQ(Read(1, level), (std::vector<Natural>{1, 2, 3, 4, 5}));
  EXPECT_EQ(level.Get(), 2);
  bag->walked = 0;
  EXPECT_EQ(Read(1, level), (std::vector<Natural>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bag->walked, 0);  // from the value cache
  EXPECT_TRUE(Read(2, level).empty());
  EXPECT_EQ(level.Get(), 2);
  PersistentBag_ComplexCursor cursor;
  EXPECT_FALSE(cat->Find(Recno_Ref(), Recno_Ref(), cursor, false, true).first);  // no group record
  EXPECT_EQ(cat->parts.Size(), 0u);
  EXPECT_EQ(cat->lasts.Size(), 0u);
  EXPECT_EQ(cat->groups.Size(), 0u);
}

TEST_F(CategorizerTest, CutWalkAnswersPendingUntilItsWorkIsDone) {
  MakeCategorizer();
  Fill(1, 0, 2000);
  std::vector<Natural> out;
  Level level;
  bag->offafter = 300;
  EXPECT_TRUE(Read(1, level).empty());
  EXPECT_TRUE(level.Pending());
  SliceOff(false);
  Recno::Reset();
  int asks = ReadAll(1, out, level, 300);
  ASSERT_GT(asks, 3);
  EXPECT_EQ(out, Brute(1, 1, false));
  EXPECT_GT(cat->parts.Size(), 3u);
  TestCategorizer::Lasts::Item item;
  cat->lasts.Lookup(item, Record_RecnoNotNull(N(1)));
  ASSERT_TRUE(item.exists);
  EXPECT_TRUE(cat->lasts.GetData(item).work.empty());
  EXPECT_EQ(level.Get(), 2);  // the parts' maximum plus one
}

// From Find a walk is cut only when the slice should end, after 500 ms or
// past a few hundred units of work (a short group stays one part).
TEST_F(CategorizerTest, AWalkFromFindIsCutAfterHalfASecond) {
  MakeCategorizer();
  Fill(1, 0, 120);
  Fill(2, 0, 500);
  bag->clock = &clock;
  std::vector<Natural> out;
  Level level;
  out = Read(1, level);
  EXPECT_EQ(out, Brute(1, 1, false));
  EXPECT_EQ(cat->parts.Size(), 1u);  // one part, however long
  bag->msperstep = 50;
  out = Read(2, level);
  EXPECT_EQ(out, Brute(2, 1, false));
  EXPECT_GT(cat->parts.Size(), 3u);
}

TEST_F(CategorizerTest, UniqueDefinitionsNeverKeepARecordTwiceInAPart) {
  MakeCategorizer(true, 3, true);
  Fill(1, 0, 3000);
  std::vector<Natural> out;
  Level level;
  ASSERT_GT(ReadAll(1, out, level, 400), 0);
  EXPECT_EQ(Distinct(out), Brute(1, 3, true));
  ASSERT_GT(cat->parts.Size(), 1u);
  for (auto& [key, node] : *cat->parts.store) {
    const Sorted00& v = node->data.value;
    for (size_t i = 1; i < v.size(); i++) EXPECT_FALSE(v.Get(i - 1).Equal(v.Get(i)));
  }
}

TEST_F(CategorizerTest, ChangesRecalculateOnlyTheirPartAndRaiseTheLevel) {
  MakeCategorizer();
  Fill(1, 0, 4000, 2);
  std::vector<Natural> out;
  Level level;
  ASSERT_GT(ReadAll(1, out, level, 500), 0);
  size_t parts = cat->parts.Size();
  ASSERT_GT(parts, 3u);
  Depend::StartReporting();
  bag->walked = 0;
  bag->Insert(1, 1002);
  bag->Remove(1, 3001);
  RecalculateAll();
  EXPECT_LT(bag->walked, 2000);
  EXPECT_TRUE(Logged("Part startswith"));
  ASSERT_GT(ReadAll(1, out, level), 0);
  EXPECT_EQ(out, Brute(1, 1, false));
  EXPECT_EQ(level.Get(), 2);

  // The same elements again: the result group is not touched.
  std::vector<std::string> before = LoggedWarnings();
  bag->Remove(1, 1002);
  bag->Insert(1, 1002);
  RecalculateAll();
  std::vector<std::string> after = LoggedWarnings();
  int changed = 0;
  for (size_t i = before.size(); i < after.size(); i++)
    if (after[i].find("Part startswith") != std::string::npos) changed++;
  EXPECT_EQ(changed, 0);
  Depend::StopReporting();

  // A change read at a deeper level: the group's level follows.
  bag->level = Level(5);
  bag->Insert(1, 2002);
  RecalculateAll();
  ASSERT_GT(ReadAll(1, out, level), 0);
  EXPECT_EQ(level.Get(), 6);
  EXPECT_EQ(out, Brute(1, 1, false));
}

// New elements late in a part: its recalculation is cut into pieces, and
// the slice goes off in a later one.
class CategorizerPieceTest : public CategorizerTest {
 protected:
  void Grow() {
    MakeCategorizer();
    Fill(1, 0, 3000, 10);  // 1, 11, 21, ...
    std::vector<Natural> out;
    Level level;
    ASSERT_GT(ReadAll(1, out, level, 150), 0);
    for (Natural v = 802; v < 1400; v += 10) bag->Insert(1, v);
  }
};

TEST_F(CategorizerPieceTest, TheRestKeepsTheOldRecordsAtLevelOne) {
  Grow();
  Depend::Empty();  // takes the changes in, so that they are not recalculated here
  TestCategorizer::Entry* part = nullptr;
  for (auto& entry : *cat->parts.store) {
    const Categorizer_PartData& d = entry.second->data;
    Natural s = entry.first.startswith.first ? entry.first.startswith.first->GetNatural() : 0;
    Natural e = d.endsbefore.first ? d.endsbefore.first->GetNatural() : 0xFFFFFFFF;
    if (s <= 802 && 802 < e) part = &entry;
  }
  ASSERT_TRUE(part);
  size_t before = cat->parts.Size();
  Depend::Instance instance{0, part};
  Depend::Mark mark = Depend::ActiveStep();
  unsigned level = 1;
  bag->offafter = 45;
  EXPECT_FALSE(cat->Recalculate(instance, mark, level, 0));
  SliceOff(false);
  bag->offafter = -1;
  EXPECT_NE(instance.pointer, static_cast<const void*>(part));  // names the rest
  EXPECT_GE(cat->parts.Size(), before + 1);
  const auto* rest = static_cast<const TestCategorizer::Entry*>(instance.pointer);
  EXPECT_EQ(rest->second->data.level.Get(), 1);
  for (size_t i = 0; i < rest->second->data.value.size(); i++)
    EXPECT_EQ(rest->second->data.value.Get(i)->GetNatural() % 10, 1u);  // only old records
  Recno::Reset();
  std::vector<Natural> out;
  Level found;
  out = Read(1, found);
  EXPECT_LT(out.size(), Brute(1, 1, false).size());
}

TEST_F(CategorizerPieceTest, TheEnginesRequeueHealsTheRest) {
  Grow();
  bag->offafter = 45;
  RecalculateAll();
  SliceOff(false);
  bag->offafter = -1;
  RecalculateAll();
  std::vector<Natural> out;
  Level level;
  ASSERT_GT(ReadAll(1, out, level), 0);
  EXPECT_EQ(out, Brute(1, 1, false));
}

TEST_F(CategorizerTest, ReportNamesTheSorter) {
  MakeCategorizer();
  cat->Report("why", Depend::Instance{});
  EXPECT_TRUE(Logged("Sorter unknown unknown: why"));
}

TEST_F(CategorizerTest, LiesBeforeFollowsMajorThenMinor) {
  struct Row {
    Natural p1, p2, e1, e2;
    bool before;
  } rows[] = {
      {5, 0, 0, 0, true}, {5, 0, 6, 0, true}, {6, 0, 5, 0, false}, {5, 0, 5, 0, false},
      {5, 1, 5, 0, true}, {5, 1, 5, 2, true}, {5, 2, 5, 2, false}, {5, 3, 5, 2, false},
  };
  for (const Row& r : rows) {
    Categorizer_Position p(r.p1 ? N(r.p1) : Recno_Ref(), r.p2 ? N(r.p2) : Recno_Ref());
    Categorizer_Position e(r.e1 ? N(r.e1) : Recno_Ref(), r.e2 ? N(r.e2) : Recno_Ref());
    EXPECT_EQ(Categorizer_LiesBefore(p, e), r.before) << r.p1 << "," << r.p2 << " / " << r.e1 << "," << r.e2;
  }
}

TEST_F(CategorizerTest, ModelAgainstBruteForce) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    JobPick_Seed(seed);
    // 1: plain; 2: duplicates removed within parts; 3: a descending result
    // with duplicates counted.
    bool unique = seed == 2;
    bool ascending = seed != 3;
    Natural divisor = seed == 1 ? 1 : 2;
    bag->sets.clear();
    MakeCategorizer(ascending, divisor, unique);
    for (Natural g = 1; g <= 5; g++) Fill(g, 0, Natural(rng() % 700), 1 + rng() % 3);
    for (int round = 0; round < 10; round++) {
      for (int k = 0; k < 8; k++) {
        Natural g = 1 + rng() % 5, v = 1 + rng() % 900;
        if (rng() % 2)
          bag->Insert(g, v);
        else
          bag->Remove(g, v);
      }
      bag->offafter = long(rng() % 300);
      RecalculateAll();
      SliceOff(false);
      bag->offafter = -1;
      RecalculateAll();
      for (Natural g = 1; g <= 5; g++) {
        std::vector<Natural> out;
        Level level;
        ASSERT_GT(ReadAll(g, out, level, 20 + long(rng() % 400)), 0);
        std::vector<Natural> expect = Brute(g, divisor, divisor > 1, ascending);
        if (divisor > 1) out = Distinct(out);
        if (seed == 3) EXPECT_EQ(Counts(g), "") << "group " << g << " round " << round;
        EXPECT_EQ(out, expect) << "seed " << seed << " group " << g << " round " << round;
      }
      if (round % 3 == 2) Commit();
    }
    EXPECT_GT(cat->groups.Size(), 0u);  // some results were stored
    cat.reset();
    Commit();
  }
}

// Heavy elements cut a read's walk into many parts, which the read adds to
// the result group in one merge; records that several parts give are
// counted once per part.
TEST_F(CategorizerTest, ManyPartsOfOneReadMatchBruteForce) {
  for (bool ascending : {true, false}) {
    std::mt19937 rng(ascending ? 7 : 8);
    bag->sets.clear();
    MakeCategorizer(ascending, 3);
    bag->work = 300;
    for (Natural g = 1; g <= 3; g++) Fill(g, 0, 400 + Natural(rng() % 400), 1 + rng() % 2);
    for (int round = 0; round < 6; round++) {
      for (Natural g = 1; g <= 3; g++) {
        std::vector<Natural> out;
        Level level;
        ASSERT_GT(ReadAll(g, out, level), 0);
        EXPECT_EQ(Distinct(out), Brute(g, 3, true, ascending)) << "group " << g << " round " << round;
        EXPECT_EQ(Counts(g), "") << "group " << g << " round " << round;
      }
      for (int k = 0; k < 10; k++) {
        Natural g = 1 + rng() % 3, v = 1 + rng() % 900;
        if (rng() % 2)
          bag->Insert(g, v);
        else
          bag->Remove(g, v);
      }
      RecalculateAll();
    }
    EXPECT_GT(cat->parts.Size(), 60u);
    cat.reset();
    Commit();
  }
}

}  // namespace
