// The seek column over a listed bag and a mapped order column: positions in
// both directions, ties and null order values, the ends of a group, no group
// or position, a slice that runs out, tail positions built on the column's
// own smaller answers, and a seeded model against a sorted copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bagkindfix.h"
#include "objects/keycol.h"
#include "objects/seekco.h"
#include "runtime/sorter.h"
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
    SeekColumn& seek = Own(new SeekColumn(Re<Bag>(*bag), Re<Column>(*order), ascending, Re<Column>(Map(position)),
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
      {1, 1, "2", "4"}, {1, 2, "1", "3"}, {1, 3, "3", "1"}, {1, 4, "4", "2"}, {1, 5, "-", "-"},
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

}  // namespace
