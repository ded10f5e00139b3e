// Both incremental engines over a real permanent bag (a free bag of
// elements per group) and a free column giving every element a number: a
// categorizer whose definition yields sorted (number, element) pairs, and
// splitting columns for the count and the sum of the numbers. Random
// inserts, removes and number changes, the engine stepped until idle with
// the time slice cut at random points, commits and restarts: every answer
// equals a brute-force computation, and a change walks only its parts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "objects/freeba.h"
#include "objects/freeco.h"
#include "perbagfix.h"
#include "runtime/categori.h"
#include "runtime/freeba.h"
#include "runtime/freeco.h"
#include "runtime/jobpick.h"
#include "runtime/splittco.h"

namespace {

typedef ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>> NumberRt;
typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> ElementsRt;

// Counts what the engines walk.
struct Walks {
  long processed = 0;  // elements folded by the sum
  long stepped = 0;    // positions stepped by the categorizer
};
Walks walks;

// Steps left before the time slice goes off (0: it stays on).
long countdown = 0;
void Tick() {
  if (countdown > 0 && --countdown == 0) Timer_data.isoff = true;
}

// The sum of the elements' numbers.
struct NumberSum {
  struct Instance {
    ColumnRunTime* numbers = nullptr;
    HolderRunTime_Base* type = nullptr;
  };
  uint64_t sum = 0;
  bool Equal(const NumberSum& o) const { return sum == o.sum; }
  Level Process(Instance& i, const Recno_Ref& e) {
    walks.processed++;
    Tick();
    Recno_Level v = i.numbers->Get2(e, nullptr);
    sum += v.first ? v.first->GetNatural() : 0;
    return v.second;
  }
  void Combine(Instance&, const NumberSum& o) { sum += o.sum; }
  void Reduce(Instance&, const NumberSum& o) { sum -= o.sum; }
  Recno_Ref GetResult(Instance& i) const { return sum ? i.type->CreateNatural(Natural(sum)) : Recno_Ref(); }
};

// Walks a group of the free bag; every element gives (number, element).
struct PairDefinition {
  BagRunTime_Base* elements = nullptr;
  ColumnRunTime* numbers = nullptr;
  HolderRunTime_Base* pairs = nullptr;

  bool NeedsSort() { return true; }
  bool NeedsUnique() { return false; }
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start) {
    BagRunTime_Found found = elements->Find(group, start.first);
    Categorizer_Cursor cursor;
    cursor.major = {found.first.first, found.second};
    return Categorizer_Found(found.first.second, cursor);
  }
  Categorizer_Step StepNext(Categorizer_Cursor& cursor) {
    walks.stepped++;
    Tick();
    Recno_Ref element = cursor.major.first;
    Recno_Level number = numbers->Get2(element, nullptr);
    Level level = number.second;
    Recno_Ref record = number.first ? pairs->CreateBuild(number.first, element) : Recno_Ref();
    Categorizer_Cursor next;
    next.major.second = cursor.major.second;
    cursor.major.second = nullptr;
    if (next.major.second) {
      Recno_Level step = next.major.second->StepNext(Recno_Ref());
      next.major.first = step.first;
      level.Absorb(step.second);
    }
    return Categorizer_Step(record, Categorizer_Found(level, next));
  }
};

typedef SplittingColumn<CountColumn_Value, BagRunTime_Base> CountEngine;
typedef SplittingColumn<NumberSum, BagRunTime_Base> SumEngine;
typedef Categorizer<PairDefinition> PairEngine;

class EngineModelTest : public PerBagTest {
 protected:
  void SetUp() override {
    PerBagTest::SetUp();
    pair = &Pair(*n, *n);
    Make();
  }
  void TearDown() override {
    Drop();
    PerBagTest::TearDown();
  }
  void Make() {
    script.offset = 1000;
    deflt = new PlanColumn("Number_Default", *n, *n, &script);
    deflt->isstatic = true;
    column = new FreeColumn(Re<Column>(*deflt), "Number");
    bag = new FreeBag(Re<Holder>(*n), Re<Holder>(*n), "Elements");
    numbers = static_cast<NumberRt*>(column->RunTime().Get());
    elements = static_cast<ElementsRt*>(bag->RunTime().Get());
    CountColumn_Instance ci{Nh(), elements};
    count = new CountEngine(ci, elements, true, Nh(), Nh(), "Count");
    sum = new SumEngine(NumberSum::Instance{numbers, Nh()}, elements, true, Nh(), Nh(), "Sum");
    cat = new PairEngine(Nh(), {Nh(), nullptr}, &H(*pair), true, "Pairs");
    cat->definition = PairDefinition{elements, numbers, &H(*pair)};
  }
  void Drop() {
    delete cat;
    delete sum;
    delete count;
    delete numbers;
    delete elements;
    if (deflt && deflt->RunTimeCount()) delete deflt->RunTime().Get();
    delete column;
    delete bag;
    delete deflt;
    cat = nullptr;
    sum = nullptr;
    count = nullptr;
  }
  void RestartAll() {
    Drop();
    Restart();
    Make();
  }
  void SetNumber(Natural element, Natural number) {
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, N(number));
    numbers->Apply(N(element), version, change);
    model.numbers[element] = number;
  }
  Natural NumberOf(Natural element) {
    auto found = model.numbers.find(element);
    return found == model.numbers.end() ? element + 1000 : found->second;
  }
  void Insert(Natural group, Natural element) {
    elements->Insert(N(element), N(group));
    model.sets[group].insert(element);
  }
  void Remove(Natural group, Natural element) {
    elements->Remove(N(element), N(group));
    model.sets[group].erase(element);
  }

  // Asks until the answer is ready, the slice going off after `slice`
  // steps of the sum or the categorizer (0: never).
  template <class F>
  bool Ready(F ask, uint32_t slice) {
    for (int i = 0; i < 3000; i++) {
      SliceOff(false);
      countdown = slice;
      bool ready = ask();
      countdown = 0;
      if (ready && !Timer::IsOff()) return true;
      Recno::Reset();
    }
    return false;
  }

  std::string Check(Natural group, uint32_t slice) {
    std::string problem;
    const std::set<Natural>& all = model.sets[group];
    uint64_t expectsum = 0;
    std::vector<std::pair<Natural, Natural>> expectpairs;
    for (Natural e : all) {
      expectsum += NumberOf(e);
      expectpairs.push_back({NumberOf(e), e});
    }
    std::sort(expectpairs.begin(), expectpairs.end());
    Recno_Level r;
    if (!Ready([&] { return !(r = count->Get(N(group))).second.Pending(); }, slice))
      return " count never ready";
    if ((r.first ? r.first->GetNatural() : 0) != all.size()) problem += " count";
    if (!Ready([&] { return !(r = sum->Get(N(group))).second.Pending(); }, slice)) return " sum never ready";
    if ((r.first ? r.first->GetNatural() : 0) != Natural(expectsum)) problem += " sum";
    std::vector<std::pair<Natural, Natural>> got;
    if (!Ready(
            [&] {
              got.clear();
              PersistentBag_ComplexCursor cursor;
              Recno_Level first = cat->Find(N(group), Recno_Ref(), cursor, false, true);
              if (first.second.Pending()) return false;
              for (Recno_Ref p = first.first; p; p = cat->StepNext(cursor))
                got.push_back({p->GetHead()->GetNatural(), p->GetTail()->GetNatural()});
              return true;
            },
            slice))
      return " pairs never ready";
    if (got != expectpairs) problem += " pairs";
    return problem;
  }

  struct Model {
    std::map<Natural, std::set<Natural>> sets;
    std::map<Natural, Natural> numbers;
  } model;

  Holder* pair = nullptr;
  Script script;
  PlanColumn* deflt = nullptr;
  FreeColumn* column = nullptr;
  FreeBag* bag = nullptr;
  NumberRt* numbers = nullptr;
  ElementsRt* elements = nullptr;
  CountEngine* count = nullptr;
  SumEngine* sum = nullptr;
  PairEngine* cat = nullptr;
};

TEST_F(EngineModelTest, RandomChangesCommitsAndRestartsMatchBruteForce) {
  std::mt19937 rng(20261214);
  JobPick_Seed(5);
  constexpr Natural GROUPS = 6;
  for (Natural g = 1; g <= GROUPS; g++) {
    Natural size = g == 1 ? 1500 : Natural(rng() % 400);
    for (Natural k = 0; k < size; k++) Insert(g, 1 + Natural(rng() % 5000));
  }
  for (Natural g = 1; g <= GROUPS; g++) ASSERT_EQ(Check(g, 0), "") << "group " << g;
  for (int round = 0; round < 24; round++) {
    int changes = 1 + int(rng() % 4);
    for (int k = 0; k < changes; k++) {
      Natural g = 1 + Natural(rng() % GROUPS);
      Natural e = 1 + Natural(rng() % 5000);
      switch (rng() % 3) {
        case 0:
          Insert(g, e);
          break;
        case 1:
          if (!model.sets[g].empty())
            Remove(g, *std::next(model.sets[g].begin(), long(rng() % model.sets[g].size())));
          break;
        default:
          if (!model.sets[g].empty())
            SetNumber(*std::next(model.sets[g].begin(), long(rng() % model.sets[g].size())),
                      1 + Natural(rng() % 100000));
      }
    }
    RecalculateAll();
    for (Natural g = 1; g <= GROUPS; g++)
      EXPECT_EQ(Check(g, 40 + uint32_t(rng() % 400)), "") << "round " << round << " group " << g;
    if (round % 8 == 3) Commit();
    if (round % 8 == 7) RestartAll();
  }
}

TEST_F(EngineModelTest, OneChangeWalksOnlyItsParts) {
  // Every element has a number cell of its own: a first value in a region
  // of empty cells is a change to every reader of the region.
  for (Natural e = 1; e <= 4000; e++) {
    Insert(1, e * 3);
    SetNumber(e * 3, 1 + e % 97);
  }
  // The categorizer cuts a walk from Find only when the slice runs out.
  ASSERT_EQ(Check(1, 150), "");
  ASSERT_GT(count->parts.Size(), 10u);
  ASSERT_GT(cat->parts.Size(), 10u);
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"insert", [&] { Insert(1, 6001); }},
      {"remove", [&] { Remove(1, 9000); }},
      {"number", [&] { SetNumber(3000, 1000077); }},
  };
  for (const Change& c : changes) {
    walks = Walks();
    c.apply();
    RecalculateAll();
    // A part or two of each engine, not the group's 4000 elements.
    EXPECT_LT(walks.processed, 400) << c.what;
    EXPECT_LT(walks.stepped, 400) << c.what;
    EXPECT_EQ(Check(1, 0), "") << c.what;
  }
}

// One number change in a large group: a part or two walked again, no more
// in a group ten times larger, and the group's result run edited where it
// lies, never copied. A group read in one go is one part, walked once more
// in full by its first change, which leaves it in short pieces.
TEST_F(EngineModelTest, OneChangeCostsTheSameWhateverTheGroupsSize) {
  struct Case {
    Natural group, first, size;
  } cases[] = {{1, 1, 3000}, {2, 100001, 30000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    for (Natural e = c.first; e < c.first + c.size; e++) {
      Insert(c.group, e);
      SetNumber(e, 1 + (e * 7919) % 5000);
    }
    ASSERT_EQ(Check(c.group, 0), "");
    SetNumber(c.first + c.size / 3, 4999);
    RecalculateAll();
    ASSERT_EQ(Check(c.group, 0), "");
    ASSERT_GT(cat->parts.Size(), c.size / 100);

    walks = Walks();
    uint64_t copied = cat->copiedentries;
    SetNumber(c.first + c.size * 2 / 3, 2);
    RecalculateAll();
    EXPECT_EQ(cat->copiedentries - copied, 0u);
    EXPECT_LT(walks.stepped, 100);
    EXPECT_EQ(Check(c.group, 0), "");
  }
}

TEST_F(EngineModelTest, OneSeedGivesTheSameTablesTwice) {
  // Two groups built alike: the same stored shapes, so the same costs.
  for (Natural g : {1u, 2u})
    for (Natural e = 1; e <= 3000; e++) Insert(g, e * 2);
  // The parts of both engines for a group as (start, end) texts.
  auto tables = [&](Natural g) {
    std::set<std::string> out;
    for (auto& [key, node] : *count->parts.store)
      if (key.group->GetNatural() == g)
        out.insert("R " + Text(key.startswith) + " " + Text(node->data.endsbefore));
    for (auto& [key, node] : *cat->parts.store)
      if (key.group->GetNatural() == g)
        out.insert("Q " + Text(key.startswith.first) + " " + Text(node->data.endsbefore.first));
    return out;
  };
  std::set<std::string> first;
  for (Natural g : {1u, 2u}) {
    Commit();
    JobPick_Seed(99);
    ASSERT_EQ(Check(g, 97), "");
    Insert(g, 3001);
    Remove(g, 5000);
    RecalculateAll();
    ASSERT_EQ(Check(g, 97), "");
    if (g == 1)
      first = tables(g);
    else {
      std::set<std::string> second = tables(g), only1, only2;
      std::set_difference(first.begin(), first.end(), second.begin(), second.end(),
                          std::inserter(only1, only1.end()));
      std::set_difference(second.begin(), second.end(), first.begin(), first.end(),
                          std::inserter(only2, only2.end()));
      EXPECT_EQ(only1, std::set<std::string>());
      EXPECT_EQ(only2, std::set<std::string>());
    }
    EXPECT_GT(first.size(), 20u);
  }
}

}  // namespace
