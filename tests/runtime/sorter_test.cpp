// Sorted views over a listed bag and a mapped order column: the order of a
// group both ways, null order values left out, sharing by (bag, order,
// direction), the marks passed on once, and the registry's erase.
#include "runtime/sorter.h"

#include <gtest/gtest.h>

#include "bagkindfix.h"

namespace {

class SorterTest : public BagKindTest {
 protected:
  void TearDown() override {
    Sorter_Erase();
    BagKindTest::TearDown();
  }
  // The group's view, or "pending".
  std::string View(Sorter<-1>& s, Natural group, const Recno_Ref& start = Recno_Ref(),
                   bool ignoretail = false) {
    Categorizer_PersistentCursor cursor;
    Recno_Level first = s.SorterFind(N(group), start, cursor, ignoretail, true);
    if (first.second.Pending()) return "pending";
    std::string out = Show(first.first);
    for (Recno_Ref r = first.first; r;) {
      r = s.StepNext(cursor.cursor);
      out += " " + Show(r);
    }
    return out;
  }
};

TEST_F(SorterTest, AGroupIsViewedByOrderValueThenElement) {
  ListPlan list;
  list.sets = {{1, {1, 2, 3}}, {2, {4, 5}}, {3, {6, 7, 8, 9}}};
  MapPlan order;
  // Group 1: a < b < c with 2, 1, 2; group 2: no order values; group 3:
  // one null among equal values.
  order.values = {{1, 2}, {2, 1}, {3, 2}, {6, 5}, {8, 5}, {9, 4}};
  ListBag& bag = List(list);
  MapColumn& o = Map(order);
  Sorter<-1>& up = Sorter_Create(*pair, bag, o, true, "up-SORTER");
  Sorter<-1>& down = Sorter_Create(*pair, bag, o, false, "down-SORTER");
  ASSERT_NE(&up, &down);
  EXPECT_EQ(&up.DefinitionBase(), &H(*pair));
  EXPECT_EQ(&up.DefinitionBag(), &Rb(bag));
  EXPECT_EQ(&up.DefinitionBag().TypeOf(), &H(*n));
  struct Case {
    Natural group;
    const char *ascending, *descending;
  } cases[] = {{1, "1:2 2:1 2:3 -", "2:3 2:1 1:2 -"},
               {2, "-", "-"},
               {3, "4:9 5:6 5:8 -", "5:8 5:6 4:9 -"},
               {4, "-", "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(View(up, c.group), c.ascending);
    EXPECT_EQ(View(down, c.group), c.descending);
  }
  // Starts: at or after a pair; with ignoretail strictly past its order value.
  EXPECT_EQ(View(up, 1, P(2, 1)), "2:1 2:3 -");
  EXPECT_EQ(View(up, 1, P(2, 0), true), "-");
  EXPECT_EQ(View(up, 1, P(1, 0), true), "2:1 2:3 -");
  EXPECT_EQ(View(down, 1, P(2, 2)), "2:1 1:2 -");
  EXPECT_EQ(View(down, 1, P(2, 0), true), "1:2 -");
}

TEST_F(SorterTest, OneViewPerBagOrderAndDirectionKeepingTheFirstName) {
  ListPlan list;
  list.sets = {{1, {1, 2}}};
  MapPlan order, other;
  order.values = {{1, 2}, {2, 1}};
  other.values = {{1, 1}, {2, 2}};
  ListBag& bag = List(list);
  ListBag& bag2 = List(list);
  MapColumn& o = Map(order);
  MapColumn& o2 = Map(other);
  Holder& pair2 = Pair(*n, *n);
  Sorter_Erase();  // on an empty registry
  EXPECT_EQ(Sorter_Count(), 0u);
  Sorter<-1>& first = Sorter_Create(*pair, bag, o, true, "first-CATEGORIZER");
  Sorter<-1>& again = Sorter_Create(pair2, bag, o, true, "again-SORTER");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(&again.DefinitionBase(), &H(*pair));
  EXPECT_NE(&Sorter_Create(*pair, bag, o, false, "d"), &first);
  EXPECT_NE(&Sorter_Create(*pair, bag, o2, true, "o2"), &first);
  EXPECT_NE(&Sorter_Create(*pair, bag2, o, true, "b2"), &first);
  EXPECT_EQ(Sorter_Count(), 4u);
  EXPECT_EQ(View(first, 1), "1:2 2:1 -");

  // Marks reach the bag and the order column once per new bit.
  first.FlagDependencies(4);
  first.FlagDependencies(4);
  first.FlagDependencies(8);
  EXPECT_EQ(order.flagged, (std::vector<uint32_t>{4, 8}));
  Sorter_Erase();
  EXPECT_EQ(Sorter_Count(), 0u);
}

// As at shut-down: every run-time the view read is gone before the view.
TEST_F(SorterTest, ErasedAfterTheRunTimesItRead) {
  ListPlan list;
  list.sets = {{1, {1, 2}}};
  MapPlan order;
  order.values = {{1, 2}, {2, 1}};
  // Objects outside the fixture, whose run-times the test frees itself.
  auto* nat = new ConstantHolder();
  auto* pairs = new BuildHolder(Re<Holder>(*nat), Re<Holder>(*nat));
  auto* bag = new ListBag("list", *nat, *nat, list);
  auto* o = new MapColumn("order", *nat, *nat, order);
  Sorter<-1>& s = Sorter_Create(*pairs, *bag, *o, true, "s");
  Categorizer_PersistentCursor cursor;
  EXPECT_EQ(Show(s.SorterFind(nat->RunTime()->CreateNatural(1), Recno_Ref(), cursor, false, true).first),
            "1:2");
  cursor = Categorizer_PersistentCursor();
  delete bag->RunTime().Get();
  delete o->RunTime().Get();
  delete pairs->RunTime().Get();
  delete nat->RunTime().Get();
  Sorter_Erase();
  EXPECT_EQ(Sorter_Count(), 0u);
  delete o;
  delete bag;
  delete pairs;
  delete nat;
}

using SorterDeathTest = SorterTest;

TEST_F(SorterDeathTest, ASecondSourceIsAnInternalFault) {
  ListPlan list;
  list.sets = {{1, {1}}};
  MapPlan order;
  Sorter<-1>& s = Sorter_Create(*pair, List(list), Map(order), true, "s");
  Categorizer_Cursor cursor;
  cursor.major.first = N(1);
  cursor.minor.first = N(1);
  EXPECT_DEATH(s.definition.StepNext(cursor), "Error #7so48");
}

}  // namespace
