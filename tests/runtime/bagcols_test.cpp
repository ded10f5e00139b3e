// The columns that read one group of a bag: contains, is-bag-empty and
// unique, with their levels, static reads and warnings, costs, marks and
// strategies.
#include <gtest/gtest.h>

#include "bagkindfix.h"
#include "objects/contaico.h"
#include "objects/isbageco.h"
#include "objects/uniqueco.h"
#include "runtime/contaico_e.h"
#include "runtime/isbageco_e.h"
#include "runtime/uniqueco_e.h"
#include "util/setup.h"

namespace {

class BagColumnsTest : public BagKindTest {
 public:
  // The strategy a column's run-time was built with.
  template <int tag>
  static std::string Strategy(ColumnRunTime& rt) {
    // The three casts test distinct adaptor types, so at most one matches; a run-time built any
    // other way shows as "?".
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<tag>>*>(&rt)) return "static";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<tag>>*>(&rt)) return "simple";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<tag>>*>(&rt)) return "complex";
    return "?";
  }
  // Builds a contains column over a list bag made from the given plan, made static when bagstatic
  // is set. With no group column it passes an empty column handle, which these tests use as no
  // group.
  ContainsColumn& Contains(ListPlan& bag, MapColumn& column, MapColumn* group = nullptr,
                           bool bagstatic = false) {
    return Own(new ContainsColumn(Re<Holder>(*b), Re<Bag>(List(bag, bagstatic)), Re<Column>(column),
                                  group ? Re<Column>(*group) : Re<Column>(), "contains"));
  }
};

// The plan's sets give key 1 one element and key 2 three; key 3 and the null record (key 0) have
// no set, so their Find finds nothing.
TEST_F(BagColumnsTest, IsBagEmptyAnswersAtTheLevelOfItsFind) {
  ListPlan plan;
  plan.sets[1] = {4};
  plan.sets[2] = {4, 5, 6};
  plan.cost = Cost(7);
  // The column's holder is the bag's key holder and its type is the boolean holder, as the checks
  // at the end of this test confirm.
  IsBagEmptyColumn& column = Own(new IsBagEmptyColumn(Re<Holder>(*b), Re<Bag>(List(plan)), "empty"));
  ColumnRunTime& rt = Rt(column);
  struct Case {
    Natural key;
    Level level;
    const char* answer;
  } cases[] = {{1, Level(1), "false"},
               {2, Level(3), "false"},
               {3, Level(2), "true"},
               {0, Level(1), "true"},
               {3, Level(-4), "true"}};
  // Each answer comes at exactly the plan's Find level, including a pending level such as -4, so
  // emptiness never adds a step's level.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    plan.level = c.level;
    // Key 0 stands for no record: an empty reference is passed, and the list bag then reads the
    // set kept under 0.
    Recno_Level got = rt.Get(c.key ? N(c.key) : Recno_Ref());
    EXPECT_EQ(Show(got.first), c.answer);
    EXPECT_EQ(got.second.Get(), c.level.Get());
  }
  // Telling empty from non-empty needs only the Find, never a step, and every cursor the Finds
  // made has been freed.
  EXPECT_EQ(plan.steps, 0);
  EXPECT_EQ(ListCursor::live, 0);
  EXPECT_EQ(Warnings("ISOFF - IsBagEmptyColumn::GetStatic with pending"), 0);
  plan.level = Level(-2);
  // A static read with a pending Find (level -2) still answers, but logs one warning.
  EXPECT_EQ(Show(rt.GetStatic2(N(2), nullptr)), "false");
  EXPECT_EQ(Warnings("ISOFF - IsBagEmptyColumn::GetStatic with pending"), 1);
  // The bag plan's cost of 7 passes through unchanged, and the dependency flags reach the bag's
  // plan.
  EXPECT_EQ(rt.GetMaxCost().Value(), 7u);
  rt.FlagDependencies(32);
  EXPECT_EQ(plan.flagged, std::vector<uint32_t>{32});
  EXPECT_EQ(&rt.HolderOf(), &H(*n));
  EXPECT_EQ(&rt.TypeOf(), &H(*b));
}

// Unique needs a second step to tell one element from two, so each case with a found element makes
// exactly one step.
TEST_F(BagColumnsTest, UniqueGivesTheOnlyElement) {
  ListPlan plan;
  plan.sets[1] = {4};
  plan.sets[2] = {4, 5};
  UniqueColumn& column = Own(new UniqueColumn(Re<Bag>(List(plan)), "unique"));
  ColumnRunTime& rt = Rt(column);
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  struct Case {
    const char* name;
    Natural key;
    Level find, step;
    const char* answer;
    int level, steps;
  } cases[] = {
      {"empty group: the Find's level, no step", 3, Level(2), Level(5), "-", 2, 0},
      {"one element: both levels", 1, Level(2), Level(3), "4", 3, 1},
      {"two elements", 2, Level(1), Level(1), "-", 1, 1},
      {"a pending step", 1, Level(1), Level(-1), "4", -1, 1},
      {"a pending find", 1, Level(-2), Level(1), "4", -2, 1},
  };
  // Per the table, an empty group keeps the Find's level; otherwise the answer takes the step's
  // level (3 after a Find at 2), and any pending level, from either the Find or the step, is what
  // comes back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.level = c.find;
    plan.steplevel = c.step;
    // The step count is reset so each case's count stands alone.
    plan.steps = 0;
    Recno_Level got = rt.Get(N(c.key));
    EXPECT_EQ(Show(got.first), c.answer);
    EXPECT_EQ(got.second.Get(), c.level);
    EXPECT_EQ(plan.steps, c.steps);
  }
  EXPECT_EQ(ListCursor::live, 0);
  // Static reads warn once per pending read; both may come from one.
  struct Warned {
    Level find, step;
    int first, second;
  } warned[] = {{Level(1), Level(1), 0, 0}, {Level(1), Level(-1), 0, 1}, {Level(-1), Level(-1), 1, 2}};
  for (const Warned& w : warned) {
    plan.level = w.find;
    plan.steplevel = w.step;
    EXPECT_EQ(Show(rt.GetStatic2(N(1), nullptr)), "4");
    EXPECT_EQ(Warnings("ISOFF - UniqueColumn::GetStatic with pending"), w.first);
    EXPECT_EQ(Warnings("ISOFF - UniqueColumn::GetStatic with pending 2"), w.second);
  }
}

TEST_F(BagColumnsTest, OverAStaticBagStaticElseSimpleNeverCached) {
  // Under version 12 a contains column over a moving bag is complex even with a static group; the
  // same column under version 13 below becomes simple.
  Setup::SetByteCodeVersion(12);
  ListPlan fixed, moving;
  EXPECT_EQ(Strategy<-1>(Rt(Own(new IsBagEmptyColumn(Re<Holder>(*b), Re<Bag>(List(fixed, true)), "e1")))),
            "static");
  EXPECT_EQ(Strategy<-1>(Rt(Own(new IsBagEmptyColumn(Re<Holder>(*b), Re<Bag>(List(moving)), "e2")))),
            "simple");
  EXPECT_EQ(Strategy<-2>(Rt(Own(new UniqueColumn(Re<Bag>(List(fixed, true)), "u1")))), "static");
  EXPECT_EQ(Strategy<-2>(Rt(Own(new UniqueColumn(Re<Bag>(List(moving)), "u2")))), "simple");
  MapPlan values;
  MapColumn& fixedcolumn = Map(values, true);
  MapColumn& movingcolumn = Map(values);
  // Only a static bag with a static value column gives the static strategy; a static bag with a
  // moving column gives simple.
  EXPECT_EQ(Strategy<-18>(Rt(Contains(fixed, fixedcolumn, nullptr, true))), "static");
  EXPECT_EQ(Strategy<-18>(Rt(Contains(fixed, movingcolumn, nullptr, true))), "simple");
  EXPECT_EQ(Strategy<-18>(Rt(Contains(moving, movingcolumn))), "complex");
  EXPECT_EQ(Strategy<-19>(Rt(Contains(moving, movingcolumn, &fixedcolumn))), "complex");
  Setup::SetByteCodeVersion(13);
  EXPECT_EQ(Strategy<-19>(Rt(Contains(moving, movingcolumn, &fixedcolumn))), "simple");
}

TEST_F(BagColumnsTest, ContainsLooksTheValueUpInTheGroup) {
  ListPlan bag;
  bag.sets[1] = {3, 5};
  bag.sets[2] = {7};
  MapPlan values;
  // Record 1's value 5 is in set {3, 5}; record 2's value 4 is below set 2's only element 7;
  // record 3's value 9 is above every element of {1, 2}; record 5 has no value.
  values.values = {{1, 5}, {2, 4}, {3, 9}, {4, 3}};
  values.level = Level(2);
  MapColumn& column = Map(values);
  ColumnRunTime& rt = Rt(Contains(bag, column));
  struct Case {
    const char* name;
    Natural key;  // 0: no record
    const char* answer;
    int level, gets, finds;
  } cases[] = {
      {"held", 1, "true", 2, 1, 1},
      {"a null record: column not read", 0, "false", 1, 0, 0},
      {"a null value: the column's level", 5, "false", 2, 1, 0},
      {"the next element differs", 2, "false", 2, 1, 1},
      {"every element before the value", 3, "false", 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counters are reset so each case shows whether the column was read and the bag was
    // searched.
    values.gets = 0;
    bag.finds = 0;
    if (c.key == 2) bag.sets[2] = {7};
    if (c.key == 3) bag.sets[3] = {1, 2};
    // A null record gives false at level 1 without touching either; a null value gives false at
    // the column's level 2 without a Find.
    Recno_Level got = rt.Get(c.key ? N(c.key) : Recno_Ref());
    EXPECT_EQ(Show(got.first), c.answer);
    EXPECT_EQ(got.second.Get(), c.level);
    EXPECT_EQ(values.gets, c.gets);
    EXPECT_EQ(bag.finds, c.finds);
  }
  // The list bag makes a new record for every element: only equal to the value.
  bag.sets[4] = {3};
  EXPECT_EQ(Show(rt.Get(N(4)).first), "true");
  EXPECT_EQ(bag.steps, 0);
  EXPECT_EQ(ListCursor::live, 0);
  // A pending Find: a pending level, and from a static read one warning.
  bag.level = Level(-3);
  // The pending Find level -3 outranks the column's level 2 in the answer.
  EXPECT_EQ(rt.Get(N(1)).second.Get(), -3);
  EXPECT_EQ(Show(rt.GetStatic2(N(1), nullptr)), "true");
  EXPECT_EQ(Warnings("ISOFF - ContainsColumn::GetStatic with pending"), 1);
}

TEST_F(BagColumnsTest, ContainsReadsItsGroupColumnStatically) {
  ListPlan bag;
  bag.sets[8] = {5};
  MapPlan values, groups;
  values.values = {{1, 5}, {2, 5}};
  groups.values = {{1, 8}};
  // The group column is read only through GetStatic, so neither its pending level nor its cost
  // reaches the answer.
  groups.level = Level(-6);  // never seen
  groups.cost = Cost(50);    // never counted
  MapColumn& column = Map(values);
  MapColumn& group = Map(groups);
  ColumnRunTime& rt = Rt(Contains(bag, column, &group));
  // Group 8 holds 5, record 1's value, so the answer is true at the value column's level of 1.
  Recno_Level got = rt.Get(N(1));
  EXPECT_EQ(Show(got.first), "true");
  EXPECT_EQ(got.second.Get(), 1);
  // A null group: false at level 1, the column unread.
  values.gets = 0;
  got = rt.Get(N(2));
  EXPECT_EQ(Show(got.first), "false");
  EXPECT_EQ(got.second.Get(), 1);
  EXPECT_EQ(values.gets, 0);
  EXPECT_EQ(groups.gets, 0);
  EXPECT_GT(groups.statics, 0);
  // The cost is zero because only the bag and value column count; the flags also reach only those
  // two, never the group.
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  rt.FlagDependencies(64);
  EXPECT_EQ(bag.flagged, std::vector<uint32_t>{64});
  EXPECT_EQ(values.flagged, std::vector<uint32_t>{64});
  EXPECT_TRUE(groups.flagged.empty());
}

TEST_F(BagColumnsTest, ContainsCostsItsColumnAndBag) {
  struct Case {
    uint32_t column, bag, cost;
    int bagasked;
  } cases[] = {{3, 4, 7}, {20, 20, 40}, {40, 1, 40, 0}, {0, 33, 32}};
  for (const Case& c : cases) {
    ListPlan bag;
    bag.cost = Cost(c.bag);
    MapPlan values;
    values.cost = Cost(c.column);
    Setup::SetByteCodeVersion(13);
    ColumnRunTime& rt = Rt(Contains(bag, Map(values)));
    EXPECT_EQ(rt.GetMaxCost().Value(), c.cost);
    // Once the column's cost is above 31, the bag is never asked for its cost.
    EXPECT_EQ(bag.costs, c.column > 31 ? 0 : 1);
  }
}

TEST_F(BagColumnsTest, ReversingGivesTheGlobalRecord) {
  GlobalHolder& g = Make<GlobalHolder>();
  ListPlan plan;
  ListBag& bag = OwnBag(new ListBag("g", g, *n, plan));
  bool after = false;
  // With the bag keyed on a global holder, reversing any of the three columns gives the global
  // record.
  EXPECT_EQ(Rt(Own(new UniqueColumn(Re<Bag>(bag), "u"))).Reverse(N(3), after)->Kind(), RK_GLOBAL);
  EXPECT_EQ(Rt(Own(new IsBagEmptyColumn(Re<Holder>(*b), Re<Bag>(bag), "e"))).Reverse(N(3), after)->Kind(),
            RK_GLOBAL);
  MapPlan values;
  MapColumn& column = Own(new MapColumn("m", g, *n, values));
  ContainsColumn& contains =
      Own(new ContainsColumn(Re<Holder>(*b), Re<Bag>(bag), Re<Column>(column), Re<Column>(), "c"));
  EXPECT_EQ(Rt(contains).Reverse(N(3), after)->Kind(), RK_GLOBAL);
  EXPECT_FALSE(after);
}

}  // namespace
