// The select column: its answers from the components, the pair it builds
// with its level, the time slice, reverse, cost, strategy and common
// sub-columns.
#include "objects/sltcolum.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kindfix.h"
#include "runtime/sltcolum_e.h"
#include "util/setup.h"

namespace {

class SelectTest : public KindTest {
 protected:
  // Each test starts at version 13, and TearDown restores the version found here, so a test that
  // changes it does not leak into later ones.
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(13);
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    KindTest::TearDown();
  }
  // A select column of two plan columns on the naturals.
  SelectColumn& Select(Holder& on) {
    n = &Make<ConstantHolder>();
    head = &Own(new PlanColumn("head", on, *n, &hs));
    tail = &Own(new PlanColumn("tail", on, *n, &ts));
    hs.offset = 10;
    ts.offset = 20;
    index = &Pair(*n, *n);
    return Own(new SelectColumn(Re<Holder>(*index), Re<Column>(*head), Re<Column>(*tail), "select"));
  }

  // The naturals of a pair record.
  std::string Components(const Recno_Ref& r) {
    // Shows a pair record as its head and tail naturals, or "<null>" for a null record.
    if (!r) return "<null>";
    return std::to_string(H(*index).GetHead(r)->GetNatural()) + "," +
           std::to_string(H(*index).GetTail(r)->GetNatural());
  }

  // Scripts driving the head and tail columns. Tests set their offsets, levels, nulls and costs,
  // and read their counters.
  Script hs, ts;
  Holder* n = nullptr;
  Holder* index = nullptr;
  PlanColumn* head = nullptr;
  PlanColumn* tail = nullptr;
  // The byte-code version found at SetUp, put back in TearDown.
  int32_t version = 0;
};

// The head is at level 3 and the tail at 5, so the pair built is "11,21" at level 5, the larger of
// the two.
TEST_F(SelectTest, BuildsThePairAtTheAbsorbedLevel) {
  ConstantHolder& on = Make<ConstantHolder>();
  SelectColumn& select = Select(on);
  hs.level = Level(3);
  ts.level = Level(5);
  ColumnRunTime& rt = Rt(select);
  Recno_Level got = rt.Get(Nat(on, 1));
  EXPECT_EQ(Components(got.first), "11,21");
  EXPECT_EQ(got.second.Get(), 5);
  // The static read takes the same path without levels, so natural 2 gives "12,22".
  EXPECT_EQ(Components(rt.GetStatic2(Nat(on, 2), nullptr)), "12,22");
  EXPECT_EQ(&rt.TypeOf(), &H(*index));
  EXPECT_EQ(&rt.HolderOf(), &H(on));
}

// Every case answers null; only the level and whether the tail is read differ. A null head ends
// the read at its own level 4 without asking the tail, even with the slice off. A non-null head
// with the slice off is pending at -1. A null tail gives the larger level, 7. A pending tail at -2
// with the head at 4 gives -4.
TEST_F(SelectTest, NullComponentsTimeSliceAndLevels) {
  struct Case {
    const char* name;
    bool headnull, tailnull, sliceoff;
    int headlevel, taillevel;
    int level;      // of the answer, which has no value in every case
    int tailreads;  // how often the tail was asked
  } cases[] = {
      {"null head: its level, tail unread", true, false, false, 4, 7, 4, 0},
      {"null head while the slice is off: still its level", true, false, true, 4, 7, 4, 0},
      {"head while the slice is off: pending", false, false, true, 4, 7, -1, 0},
      {"null tail: both levels absorbed", false, true, false, 4, 7, 7, 1},
      {"pending tail taints the answer", false, true, false, 4, -2, -4, 1},
  };
  // Each case resets both scripts and builds a fresh select, so no counter or setting carries over
  // from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConstantHolder& on = Make<ConstantHolder>();
    hs = Script();
    ts = Script();
    SelectColumn& select = Select(on);
    hs.nulls = c.headnull;
    ts.nulls = c.tailnull;
    hs.level = Level(c.headlevel);
    ts.level = Level(c.taillevel);
    ColumnRunTime& rt = Rt(select);
    // The slice is cut only around the read and restored before the checks.
    SliceOff(c.sliceoff);
    Recno_Level got = rt.Get(Nat(on, 1));
    SliceOff(false);
    EXPECT_TRUE(got.first.IsNull());
    EXPECT_EQ(got.second.Get(), c.level);
    EXPECT_EQ(ts.gets, c.tailreads);
  }
}

// A null head gives a null static answer without asking the tail. A null tail gives null too.
TEST_F(SelectTest, StaticNullHeadOrTailGivesNull) {
  ConstantHolder& on = Make<ConstantHolder>();
  SelectColumn& select = Select(on);
  ColumnRunTime& rt = Rt(select);
  hs.nulls = true;
  EXPECT_TRUE(rt.GetStatic2(Nat(on, 1), nullptr).IsNull());
  EXPECT_EQ(ts.statics, 0);
  hs.nulls = false;
  ts.nulls = true;
  EXPECT_TRUE(rt.GetStatic2(Nat(on, 1), nullptr).IsNull());
}

// When the head is reversible, the pair (15,26) is reversed through the head to 15 - 10 = 5;
// otherwise it goes through the tail to 26 - 20 = 6. Exactly one component is asked.
TEST_F(SelectTest, ReversesThroughTheHeadWhenItCanElseTheTail) {
  for (bool headreversible : {true, false}) {
    SCOPED_TRACE(headreversible);
    ConstantHolder& on = Make<ConstantHolder>();
    hs = Script();
    ts = Script();
    SelectColumn& select = Select(on);
    head->reversible = headreversible;
    tail->reversible = true;
    EXPECT_TRUE(select.Reversible());
    ColumnRunTime& rt = Rt(select);
    // The fixed choice is taken when the strategy is built.
    head->reversible = !headreversible;
    bool after = false;
    Recno_Ref found = rt.Reverse(Build(*index, Nat(*n, 15), Nat(*n, 26)), after);
    EXPECT_EQ(found->GetNatural(), headreversible ? 5u : 6u);
    EXPECT_EQ(hs.reverses, headreversible ? 1 : 0);
    EXPECT_EQ(ts.reverses, headreversible ? 0 : 1);
  }
}

// A plain select has none of these properties. NotNull needs both components not null, one static
// component makes it almost static, and a unique tail makes it unique. Static and Sorted hold only
// after the tail is made static and sorted as well.
TEST_F(SelectTest, QueriesFollowTheComponentsAndAGlobalSource) {
  ConstantHolder& on = Make<ConstantHolder>();
  SelectColumn& select = Select(on);
  EXPECT_FALSE(select.NotNull() || select.Static() || select.AlmostStatic() || select.Sorted() ||
               select.Unique() || select.Reversible());
  EXPECT_EQ(select.ToSelect(), &select);
  EXPECT_EQ(select.TypeOf().Get(), index);
  EXPECT_EQ(select.HolderOf().Get(), &on);
  head->notnull = tail->notnull = true;
  head->isstatic = true;
  head->sorted = true;
  tail->unique = true;
  EXPECT_TRUE(select.NotNull() && select.AlmostStatic() && select.Unique());
  EXPECT_FALSE(select.Static() || select.Sorted());
  tail->isstatic = tail->sorted = true;
  EXPECT_TRUE(select.Static() && select.Sorted());

  // Over a global holder the select is sorted, unique and reversible, although its components are
  // plain.
  GlobalHolder& g = Make<GlobalHolder>();
  SelectColumn& global = Select(g);
  EXPECT_TRUE(global.Sorted() && global.Unique() && global.Reversible());
}

// Worked: a head cost of 40 is above 31, so the cost is 40 and the tail's cost is never asked.
// Otherwise the sum is taken and capped at 32: 3 + 40 gives 32, 3 + 4 gives 7, 31 + 1 gives 32 and
// 0 + 0 gives 0.
TEST_F(SelectTest, CostIsTheHeadsAboveThirtyOneElseTheSum) {
  struct Case {
    uint32_t head, tail, cost;
  } cases[] = {{40, 3, 40}, {3, 40, 32}, {3, 4, 7}, {31, 1, 32}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head * 100 + c.tail);
    ConstantHolder& on = Make<ConstantHolder>();
    hs = Script();
    ts = Script();
    SelectColumn& select = Select(on);
    hs.cost = Cost(c.head);
    ts.cost = Cost(c.tail);
    EXPECT_EQ(Rt(select).GetMaxCost().Value(), c.cost);
    EXPECT_EQ(ts.costs, c.head > 31 ? 0 : 1);
  }
}

// Version 13 gives the simple strategy here. Version 12 gives complex with no static component,
// simple with one, and static with both.
TEST_F(SelectTest, StrategyByVersionStaticAndContext) {
  struct Case {
    int version;
    bool headstatic, tailstatic;
    const char* strategy;
  } cases[] = {
      {13, false, false, "simple"}, {12, false, false, "complex"}, {12, true, false, "simple"},
      {12, false, true, "simple"},  {12, true, true, "static"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 100 + c.headstatic * 10 + c.tailstatic);
    Setup::SetByteCodeVersion(c.version);
    ConstantHolder& on = Make<ConstantHolder>();
    hs = Script();
    ts = Script();
    SelectColumn& select = Select(on);
    head->isstatic = c.headstatic;
    tail->isstatic = c.tailstatic;
    ColumnRunTime* rt = &Rt(select);
    // The strategy is told from the adaptor type of the run-time, tried from static down to
    // complex.
    std::string strategy = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-26>>*>(rt)   ? "static"
                           : dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-26>>*>(rt) ? "simple"
                           : dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<-26>>*>(rt)
                               ? "complex"
                               : "other";
    EXPECT_EQ(strategy, c.strategy);
  }
}

// Both components are static, and the head uses x, which is registered as common. The select's
// run-time in x's context is then the static strategy, made once and returned again by
// RunTime(context).
TEST_F(SelectTest, AStaticSelectInAContextIsRegisteredThereAtLevelOneAndNoCost) {
  ConstantHolder& on = Make<ConstantHolder>();
  SelectColumn& select = Select(on);
  Script xs;
  PlanColumn& x = Own(new PlanColumn("x", on, on, &xs));
  head->uses = {&x};
  head->isstatic = tail->isstatic = true;
  hs.level = Level(4);
  hs.cost = Cost(40);
  Shareable::AllCommon().insert(&x);
  Object_Context context{&x};
  ColumnRunTime& rt = Rt(select, context);
  EXPECT_NE((dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-26>>*>(&rt)), nullptr);
  EXPECT_EQ(select.RunTimeCount(), 1u);
  EXPECT_EQ(select.RunTime(context).Get(), &rt);
  // In the context, the head's level 4 and cost 40 do not reach the result: the pair is "11,21" at
  // level 1, and the cost is 0.
  Recno_Level got = rt.Get(Nat(on, 1));
  EXPECT_EQ(Components(got.first), "11,21");
  EXPECT_EQ(got.second.Get(), 1);
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  // Adds each component's run-time for the context to runtimes, skipping any already listed.
  for (int i = 0; i < 2; i++) {
    Column& part = i ? static_cast<Column&>(*tail) : *head;
    ColumnRunTime* made = part.RunTime(context).Get();
    if (std::find(runtimes.begin(), runtimes.end(), made) == runtimes.end()) runtimes.push_back(made);
  }
  // Empties the registry so later tests start without x.
  Shareable::AllCommon().clear();
}

// The value slot given to Get2 reaches both components. A mark repeated with the same bit reaches
// each component only once.
TEST_F(SelectTest, SharedValuesReachBothComponentsAndMarksPassOn) {
  ConstantHolder& on = Make<ConstantHolder>();
  SelectColumn& select = Select(on);
  ColumnRunTime& rt = Rt(select);
  Shareable_Values slot(nullptr);
  rt.Get2(Nat(on, 1), &slot);
  EXPECT_EQ(hs.lastshared, &slot);
  EXPECT_EQ(ts.lastshared, &slot);
  rt.FlagDependencies(4);
  rt.FlagDependencies(4);
  EXPECT_EQ(hs.flagged, std::vector<uint32_t>{4});
  EXPECT_EQ(ts.flagged, std::vector<uint32_t>{4});
}

// The head uses x and y and the tail uses x, so x alone is common and enters the global registry.
// DirectlyAccessible still reaches both of the head's uses.
TEST_F(SelectTest, CommonSubColumnsAreWhatTheTailUsesOfTheHead) {
  ConstantHolder& on = Make<ConstantHolder>();
  SelectColumn& select = Select(on);
  Script xs, ys;
  PlanColumn& x = Own(new PlanColumn("x", on, on, &xs));
  PlanColumn& y = Own(new PlanColumn("y", on, on, &ys));
  head->uses = {&x, &y};
  tail->uses = {&x};
  Shareable::InitAll();
  ASSERT_EQ(select.Common().size(), 1u);
  EXPECT_EQ(select.Common()[0], &x);
  EXPECT_TRUE(Shareable::AllCommon().count(&x));
  Column_Set reached;
  select.DirectlyAccessible(reached);
  EXPECT_EQ(reached, (Column_Set{&select, head, tail, &x, &y}));
  Shareable::AllCommon().clear();
}

// A column that reads its uses for some records only: the search for
// common sub-columns does not go into it.
class SometimesColumn : public PlanColumn {
 public:
  using PlanColumn::PlanColumn;
  // Adds nothing to the output set, whatever set it is given.
  void IntersectAccessible2(const Column_Set&, Column_Set&) override {}
};

// The head is searched for what the tail reaches, not the other way round;
// a column found is not searched further.
TEST_F(SelectTest, TheHeadIsSearchedForTheLargestColumnsTheTailReaches) {
  // One source holder serves every case; each case builds a new select and new uses.
  ConstantHolder& on = Make<ConstantHolder>();
  struct Case {
    const char* name;
    std::vector<const char*> headuses, tailuses;
    std::vector<const char*> common;
  };
  const std::vector<Case> cases = {
      {"nothing shared", {"x"}, {"y"}, {}},
      {"the tail reads the head itself", {"x"}, {"head"}, {"head"}},
      {"a column whose sub-column is shared too", {"wx"}, {"wx", "x"}, {"wx"}},
      {"the head reaches it only for some records", {"sometimes"}, {"x"}, {}},
      {"the tail reaches it only for some records", {"x"}, {"sometimes"}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectColumn& select = Select(on);
    Script s;
    std::map<std::string, Column*> named;
    // All four helper columns share one script, since only which columns are reached matters here.
    PlanColumn& x = Own(new PlanColumn("x", on, on, &s));
    PlanColumn& y = Own(new PlanColumn("y", on, on, &s));
    PlanColumn& wx = Own(new PlanColumn("wx", on, on, &s));
    PlanColumn& sometimes = Own(new SometimesColumn("sometimes", on, on, &s));
    // wx and sometimes both use x, so x is reached below each of them.
    wx.uses = {&x};
    sometimes.uses = {&x};
    named = {{"x", &x}, {"y", &y}, {"wx", &wx}, {"sometimes", &sometimes}, {"head", head}};
    for (const char* u : c.headuses) head->uses.push_back(named.at(u));
    for (const char* u : c.tailuses) tail->uses.push_back(named.at(u));
    Shareable_Columns expect;
    for (const char* e : c.common) expect.insert(named.at(e));
    // Init returns the common sub-columns. wx found in the head is not searched further, so x is
    // not added beside it. sometimes in the head hides its x. When sometimes is in the tail, the
    // head's own x is still found.
    EXPECT_EQ(select.Init(), expect);
  }
}

}  // namespace
