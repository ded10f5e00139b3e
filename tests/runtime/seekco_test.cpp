// The seek column over a listed bag and a mapped order column: positions in
// both directions, ties and null order values, the ends of a group, no group
// or position, a slice that runs out, tail positions (of the domain record
// or of its tail) built on the column's own smaller answers, and seeded
// models against a sorted copy, one of them over stored, changing groups
// large enough to be counted in several parts.
#include "objects/seekco.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bagkindfix.h"
#include "objects/dercolum.h"
#include "objects/keycol.h"
#include "runtime/seekco_e.h"
#include "runtime/sorter.h"
#include "storedfix.h"
#include "util/startup.h"

namespace {

class SeekTest : public BagKindTest {
 protected:
  void TearDown() override {
    Sorter_Erase();
    BagKindTest::TearDown();
  }
  // A seek column whose domain is the naturals, group and position mapped.
  ColumnRunTime& Seek(bool ascending, const char* name) {
    SeekColumn& seek =
        Own(new SeekColumn(Re<Bag>(*bag), Re<Column>(*order), ascending, Re<Column>(Map(position)),
                           Re<Column>(Map(group)), Re<Holder>(*pair), name));
    ColumnRunTime& rt = Rt(seek);
    Recursive::ActivateAll();
    return rt;
  }
  // The answer at group g and position p (0: none), each on a fresh record.
  std::string At(ColumnRunTime& rt, Natural g, Natural p) {
    const Natural x = ++record;
    if (g) group.values[x] = g;
    if (p) position.values[x] = p;
    return Show(rt.Get2(N(x), nullptr).first);
  }

  ListPlan list;
  MapPlan orders, group, position;
  ListBag* bag = nullptr;
  MapColumn* order = nullptr;
  Natural record = 0;
};

TEST_F(SeekTest, ThePositionsOfAGroupInBothDirections) {
  // Group 1: 1..5 ordered 2, 1, 2, 5 and none; group 2: a, b, c = 6, 7, 8
  // ordered 1, 2, 3; group 3: five elements; group 4: empty.
  list.sets = {{1, {1, 2, 3, 4, 5}}, {2, {6, 7, 8}}, {3, {11, 12, 13, 14, 15}}, {4, {}}};
  orders.values = {{1, 2}, {2, 1}, {3, 2}, {4, 5}, {6, 1}, {7, 2}, {8, 3}};
  for (Natural e = 11; e <= 15; e++) orders.values[e] = 100 - e;
  bag = &List(list);
  order = &Map(orders);
  ColumnRunTime& up = Seek(true, "up");
  ColumnRunTime& down = Seek(false, "down");
  struct Case {
    Natural g, p;
    const char *ascending, *descending;
  } cases[] = {
      {1, 1, "2", "4"}, {1, 2, "1", "3"}, {1, 3, "3", "1"}, {1, 4, "4", "2"},   {1, 5, "-", "-"},
      {2, 1, "6", "8"}, {2, 3, "8", "6"}, {2, 4, "-", "-"}, {3, 1, "15", "11"}, {3, 5, "11", "15"},
      {3, 6, "-", "-"}, {4, 1, "-", "-"}, {9, 1, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.g) + " at " + std::to_string(c.p));
    EXPECT_EQ(At(up, c.g, c.p), c.ascending);
    EXPECT_EQ(At(down, c.g, c.p), c.descending);
  }
  EXPECT_EQ(Sorter_Count(), 2u);
  // No group: null at level 1; no position: null.
  Recno_Level none = up.Get2(N(++record), nullptr);
  EXPECT_FALSE(none.first);
  EXPECT_EQ(none.second, Level(1));
  EXPECT_EQ(At(up, 1, 0), "-");
}

TEST_F(SeekTest, ASliceThatRunsOutAnswersPending) {
  list.sets = {{1, {1, 2, 3}}};
  orders.values = {{1, 1}, {2, 2}, {3, 3}};
  bag = &List(list);
  order = &Map(orders);
  ColumnRunTime& up = Seek(true, "up");
  group.values[1] = 1;
  position.values[1] = 2;
  SliceOff(true);
  Recno_Level off = up.Get2(N(1), nullptr);
  SliceOff(false);
  EXPECT_FALSE(off.first);
  EXPECT_TRUE(off.second.Pending());
  EXPECT_EQ(Show(up.Get2(N(1), nullptr).first), "2");
}

TEST_F(SeekTest, TailPositionsBuildOnSmallerAnswersOfTheSameHead) {
  // Group 1 of 20 elements, ordered in reverse of the elements; group 2
  // with 3.
  std::vector<Natural> elements;
  for (Natural e = 1; e <= 20; e++) {
    elements.push_back(e);
    orders.values[e] = 50 - e;
  }
  list.sets = {{1, elements}, {2, {30, 31, 32}}};
  orders.values[30] = 2;
  orders.values[31] = 2;
  orders.values[32] = 1;
  bag = &List(list);
  order = &Map(orders);
  Holder& domain = Pair(*n, *n);
  for (bool ascending : {true, false}) {
    SeekColumn& seek = Own(new SeekColumn(Re<Bag>(*bag), Re<Column>(*order), ascending,
                                          Re<Column>(Own(new KeyColumn(Re<Holder>(domain), false, "tail"))),
                                          Re<Column>(Own(new KeyColumn(Re<Holder>(domain), true, "head"))),
                                          Re<Holder>(*pair), ascending ? "up" : "down"));
    ColumnRunTime& rt = Rt(seek);
    Recursive::ActivateAll();
    auto at = [&](Natural h, Natural p) { return Show(rt.Get2(Build(domain, N(h), N(p)), nullptr).first); };
    // Unordered first reads, so that smaller answers are both cached and not.
    for (Natural p : {12u, 8u, 21u, 20u, 13u, 1u, 7u, 15u, 16u, 3u})
      EXPECT_EQ(at(1, p), p > 20 ? "-" : std::to_string(ascending ? 21 - p : p)) << p;
    for (Natural p = 1; p <= 21; p++)
      EXPECT_EQ(at(1, p), p > 20 ? "-" : std::to_string(ascending ? 21 - p : p)) << p;
    // Equal order values by element (reversed descending).
    const char* expect[] = {"32", "30", "31", "-"};
    const char* reversed[] = {"31", "30", "32", "-"};
    for (Natural p = 1; p <= 4; p++) EXPECT_EQ(at(2, p), (ascending ? expect : reversed)[p - 1]) << p;
  }
}

TEST_F(SeekTest, ASeededModelAgreesWithASortedCopy) {
  std::mt19937 random(20261214);
  const Natural groups = 6;
  std::map<Natural, std::vector<Natural>> members;
  Natural next = 1;
  for (Natural g = 1; g <= groups; g++) {
    const Natural size = random() % 70;
    for (Natural i = 0; i < size; i++) {
      members[g].push_back(next);
      // A few nulls and many ties.
      if (random() % 8) orders.values[next] = 1 + random() % 15;
      next++;
    }
    list.sets[g] = members[g];
  }
  bag = &List(list);
  order = &Map(orders);
  ColumnRunTime& up = Seek(true, "up");
  ColumnRunTime& down = Seek(false, "down");
  for (Natural g = 1; g <= groups; g++) {
    std::vector<std::pair<Natural, Natural>> sorted;
    for (Natural e : members[g])
      if (orders.values.count(e)) sorted.push_back({orders.values[e], e});
    std::sort(sorted.begin(), sorted.end());
    std::vector<Natural> order;
    for (Natural p = 1; p <= sorted.size() + 2; p++) order.push_back(p);
    std::shuffle(order.begin(), order.end(), random);
    for (Natural p : order) {
      SCOPED_TRACE(std::to_string(g) + " at " + std::to_string(p));
      const bool in = p <= sorted.size();
      EXPECT_EQ(At(up, g, p), in ? std::to_string(sorted[p - 1].second) : "-");
      EXPECT_EQ(At(down, g, p), in ? std::to_string(sorted[sorted.size() - p].second) : "-");
    }
  }
}

TEST_F(SeekTest, TailOfTailPositionsKeepTheMiddleOfTheRecord) {
  // Domain records (h, (a, p)): the position is p, the tail of the tail.
  // The group comes from h or from a, so a smaller answer taken at another
  // a (or another h) would read another group. Group 1: elements 1..13
  // ordered in reverse; group 2: 21..26 in order; group 3 empty.
  std::vector<Natural> one, two;
  for (Natural e = 1; e <= 13; e++) {
    one.push_back(e);
    orders.values[e] = 40 - e;
  }
  for (Natural e = 21; e <= 26; e++) {
    two.push_back(e);
    orders.values[e] = e;
  }
  list.sets = {{1, one}, {2, two}, {3, {}}};
  bag = &List(list);
  order = &Map(orders);
  Holder& inner = Pair(*n, *n);
  Holder& domain = Pair(*n, inner);
  KeyColumn& tail = Own(new KeyColumn(Re<Holder>(domain), false, "tail"));
  KeyColumn& head = Own(new KeyColumn(Re<Holder>(domain), true, "head"));
  KeyColumn& innertail = Own(new KeyColumn(Re<Holder>(inner), false, "innertail"));
  KeyColumn& innerhead = Own(new KeyColumn(Re<Holder>(inner), true, "innerhead"));
  DereferenceColumn& p = Own(new DereferenceColumn(Re<Column>(tail), Re<Column>(innertail), "p"));
  DereferenceColumn& middle = Own(new DereferenceColumn(Re<Column>(tail), Re<Column>(innerhead), "a"));
  struct Seek {
    const char* name;
    bool ascending;
    Column* group;
    ColumnRunTime* rt;
  } seeks[] = {{"up-h", true, &head, nullptr},
               {"down-h", false, &head, nullptr},
               {"up-a", true, &middle, nullptr},
               {"down-a", false, &middle, nullptr}};
  for (Seek& k : seeks)
    k.rt = &Rt(Own(new SeekColumn(Re<Bag>(*bag), Re<Column>(*order), k.ascending, Re<Column>(p),
                                  Re<Column>(*k.group), Re<Holder>(*pair), k.name)));
  Recursive::ActivateAll();
  auto at = [&](ColumnRunTime& rt, Natural h, Natural a, Natural p) {
    return Show(rt.Get2(Build(domain, N(h), Build(inner, N(a), N(p))), nullptr).first);
  };
  // The n-th of group 1 ascending is 14 - n, descending n; of group 2
  // ascending 20 + n, descending 27 - n.
  auto expect = [](Natural g, bool ascending, Natural p) -> std::string {
    if (g == 1) return p > 13 ? "-" : std::to_string(ascending ? 14 - p : p);
    if (g == 2) return p > 6 ? "-" : std::to_string(ascending ? 20 + p : 27 - p);
    return "-";
  };
  // (h, a) pairs read in turn, positions out of order so that smaller
  // answers are sometimes cached and sometimes computed on the way.
  const Natural heads[][2] = {{1, 2}, {2, 1}, {3, 1}, {1, 3}};
  const Natural positions[] = {12, 7, 13, 14, 6, 11, 1, 8, 3, 5, 2, 15, 9, 10, 4};
  for (Seek& k : seeks)
    for (const auto& ha : heads)
      for (Natural q : positions) {
        const Natural g = k.group == &head ? ha[0] : ha[1];
        SCOPED_TRACE(std::string(k.name) + " (" + std::to_string(ha[0]) + ", (" + std::to_string(ha[1]) +
                     ", " + std::to_string(q) + "))");
        EXPECT_EQ(at(*k.rt, ha[0], ha[1], q), expect(g, k.ascending, q));
      }
  // With the view built, the decomposition reads one order value for each
  // smaller answer it starts from: 7 from 6, 6 from 4, and 4 is walked from
  // the start; 5 then starts from the cached 4. Records (1, (1, p)) and
  // (2, (2, p)) are new and in group 1 and 2 for both group columns.
  for (Seek& k : seeks) {
    SCOPED_TRACE(k.name);
    int before = orders.gets;
    EXPECT_EQ(at(*k.rt, 1, 1, 7), expect(1, k.ascending, 7));
    EXPECT_EQ(orders.gets - before, 2);
    EXPECT_EQ(at(*k.rt, 1, 1, 5), expect(1, k.ascending, 5));
    EXPECT_EQ(orders.gets - before, 3);
    before = orders.gets;
    EXPECT_EQ(at(*k.rt, 2, 2, 6), expect(2, k.ascending, 6));
    EXPECT_EQ(orders.gets - before, 1);
  }
}

typedef ColumnRunTime_Adaptor<SecondaryColumn_Stored<-12>> SeekRt;

// Stored groups and order values that change, read through seek columns
// whose splitter counts the large groups in several parts.
class SeekPartsTest : public BagKindTest {
 protected:
  void TearDown() override {
    cut_countdown = -1;
    Sorter_Erase();
    BagKindTest::TearDown();
  }
  void Make() {
    TestSetBag& b = OwnBag(new TestSetBag(*n, sets));
    TestValueColumn& o = Own(new TestValueColumn(*n, *n, orders, false));
    for (bool ascending : {true, false}) {
      SeekColumn& seek =
          Own(new SeekColumn(Re<Bag>(b), Re<Column>(o), ascending, Re<Column>(Map(position)),
                             Re<Column>(Map(group)), Re<Holder>(*pair), ascending ? "up" : "down"));
      seeks[ascending] = &Rt(seek);
    }
    Recursive::ActivateAll();
  }
  // The elements of a group with an order value, sorted by (order, element)
  // either way.
  std::vector<Natural> Sorted(Natural g, bool ascending) {
    std::vector<std::pair<Natural, Natural>> pairs = OrderPairs(sets.sets[g], orders);
    if (!ascending) std::reverse(pairs.begin(), pairs.end());
    std::vector<Natural> out;
    for (auto& oe : pairs) out.push_back(oe.second);
    return out;
  }
  // The counts of g's parts in a direction, as the seek reads them.
  std::vector<Natural> Parts(bool ascending, Natural g) {
    SeekColumn_RunTime<-1>::Engine& engine = static_cast<SeekRt*>(seeks[ascending])->evaluator.evaluator;
    for (int attempt = 0; attempt < 100; attempt++) {
      SliceOff(false);
      std::vector<Natural> counts;
      Recno_Ref c;
      bool pending = false;
      do {
        std::pair<SeekColumn_Value<-1>, Level> part = engine.Get(N(g), c);
        pending = pending || part.second.Pending() || Timer::IsOff();
        counts.push_back(part.first.count);
      } while (c && !pending);
      if (!pending) return counts;
    }
    ADD_FAILURE() << "parts still pending";
    return {};
  }
  // The answer at group g and position p, read on a fresh record until it
  // is no longer pending.
  std::string At(bool ascending, Natural g, Natural p) {
    const Natural x = ++record;
    group.values[x] = g;
    position.values[x] = p;
    for (int attempt = 0; attempt < 100; attempt++) {
      SliceOff(false);
      Recno_Level r = seeks[ascending]->Get2(N(x), nullptr);
      if (!r.second.Pending() && !Timer::IsOff()) return Show(r.first);
    }
    return "pending";
  }
  // Every group both ways: the parts add up to the group, the large group
  // has several, and the positions at both sides of every part's end, the
  // group's ends and random ones equal the sorted copy.
  void Check(const std::string& when) {
    SCOPED_TRACE(when);
    for (auto& [g, members] : sets.sets)
      for (bool ascending : {true, false}) {
        SCOPED_TRACE(testing::Message() << "group " << g << (ascending ? " ascending" : " descending"));
        const std::vector<Natural> sorted = Sorted(g, ascending);
        const std::vector<Natural> parts = Parts(ascending, g);
        std::vector<Natural> probes = {1, 2, Natural(sorted.size()), Natural(sorted.size()) + 1,
                                       Natural(sorted.size()) + 9};
        // Both sides of the ends of the first parts, the last ones and a
        // few between.
        Natural total = 0;
        for (size_t i = 0; i < parts.size(); i++) {
          total += parts[i];
          if (i < 3 || i + 3 >= parts.size() || rng() % 64 == 0)
            for (Natural p : {total - 1, total, total + 1, total + 2}) probes.push_back(p);
        }
        EXPECT_EQ(total, sorted.size());
        if (sorted.size() >= 10000) {
          EXPECT_GE(parts.size(), 10u);
        }
        for (int i = 0; i < 12; i++) probes.push_back(1 + Natural(rng() % (sorted.size() + 2)));
        for (Natural p : probes) {
          if (p == 0) continue;
          EXPECT_EQ(At(ascending, g, p), p <= sorted.size() ? std::to_string(sorted[p - 1]) : "-")
              << "at " << p;
        }
      }
  }

  std::mt19937 rng{2027};
  StoredSets sets;
  StoredValues orders;
  MapPlan group, position;
  ColumnRunTime* seeks[2] = {};
  Natural record = 0;
};

TEST_F(SeekPartsTest, PartsOfLargeGroupsAreSkippedInBothDirections) {
  // Many ties, a few null order values; a large, a middle and a small group.
  Natural next = 1;
  for (auto [g, size] : {std::pair<Natural, Natural>{1, 12000}, {2, 2500}, {3, 40}})
    for (Natural i = 0; i < size; i++, next++) {
      sets.sets[g].insert(next);
      if (rng() % 16) orders.values[next] = 1 + Natural(rng() % 3000);
    }
  Make();
  Check("first reads");
  for (int round = 0; round < 6 && !HasFailure(); round++) {
    for (int k = 0; k < 40; k++) {
      const Natural g = 1 + Natural(rng() % 3);
      const Natural e = 1 + Natural(rng() % (next + 100));
      switch (rng() % 4) {
        case 0:
          sets.Change(g, e, true);
          break;
        case 1:
          sets.Change(g, e, false);
          break;
        case 2:
          orders.Erase(e);
          break;
        default:
          orders.Write(e, 1 + Natural(rng() % 3000));
      }
    }
    StepWithCuts(rng, 100000, 50);
    Check("round " + std::to_string(round));
    if (round % 3 == 1) Commit();
  }
}

}  // namespace
