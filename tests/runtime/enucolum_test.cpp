// The enumerated column: the listed column its selector picks, the selector
// read statically in every strategy, levels, strategy, cost and marking.
#include "objects/enucolum.h"

#include <gtest/gtest.h>

#include "kindfix.h"
#include "runtime/enucolum_e.h"
#include "runtime/shareabl.h"
#include "util/setup.h"

namespace {

// The selector of every record is the natural selector (none when it is
// negative); the
// listed columns give x + 100, x + 200, x + 300.
class EnumeratedTest : public KindTest {
 protected:
  // Saves the bytecode version and pins it to 12, because the strategy the column picks depends on
  // it (12 gives the complex one and 13 the simple one in StrategyByVersionAndContext); TearDown
  // puts the saved value back so later tests don't inherit it.
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(12);
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    KindTest::TearDown();
  }
  // Each call makes a fresh value holder and resets every script, so the counters (gets, statics,
  // costs, flagged) start from zero for each case. Listed column i gets offset 100 * (i + 1): for
  // record 1 and selector 2, c1 answers 201.
  EnumeratedColumn& Make3(Holder& holder) {
    on = &holder;
    n = &Make<ConstantHolder>();
    rs = Script();
    for (Script& s : ls) s = Script();
    ref = &Own(new PlanColumn("ref", *on, *n, &rs));
    // The lambda reads the fixture's selector at call time, so a test can set it after Make3. A
    // negative selector gives a null record.
    ref->value = [this](const Recno_Ref&) { return selector < 0 ? Recno_Ref() : Nat(*n, Natural(selector)); };
    EnumeratedColumn::Columns columns;
    for (int i = 0; i < 3; i++) {
      ls[i].offset = 100 * (i + 1);
      listed[i] = &Own(new PlanColumn("c" + std::to_string(i), *on, *n, &ls[i]));
      columns.push_back(Re<Column>(*listed[i]));
    }
    return Own(new EnumeratedColumn(Re<Column>(*ref), columns, "e"));
  }

  Holder *on = nullptr, *n = nullptr;
  Script rs, ls[3];
  PlanColumn* ref = nullptr;
  PlanColumn* listed[3] = {};
  int selector = -1;
  int32_t version = 0;
};

// Selectors count from 1: 1 picks c0 (101) and 3 picks c2 (301). Both 0 and 4 give null at level
// 1. A pending listed level (-3) reaches the result, but the selector's own level (-7) never does.
TEST_F(EnumeratedTest, TheSelectorPicksAColumnAndNeverLendsItsLevel) {
  struct Case {
    const char* name;
    int selector;
    int listedlevel;
    Natural value;  // 0: null
    int level;
  } cases[] = {
      {"the first", 1, 4, 101, 4},  {"the last", 3, 4, 301, 4},      {"one beyond the list", 4, 4, 0, 1},
      {"no selector", -1, 4, 0, 1}, {"a selector of 0", 0, 4, 0, 1}, {"a pending choice", 2, -3, 201, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnRunTime& rt = Rt(Make3(Make<ConstantHolder>()));
    // Pending and dear: neither reaches the result.
    rs.level = Level(-7);
    for (Script& s : ls) s.level = Level(c.listedlevel);
    selector = c.selector;
    Recno_Level got = rt.Get(Nat(*on, 1));
    EXPECT_EQ(got.first ? got.first->GetNatural() : 0u, c.value);
    EXPECT_EQ(got.second.Get(), c.level);
    Recno_Ref st = rt.GetStatic2(Nat(*on, 1), nullptr);
    EXPECT_EQ(st ? st->GetNatural() : 0u, c.value);
    // The selector is never read dynamically, only statically: once by Get and once by GetStatic2,
    // hence two statics.
    EXPECT_EQ(rs.gets, 0);
    EXPECT_EQ(rs.statics, 2);
  }
}

// With every listed column static the column is static whatever the selector, and it is built as
// the static adaptor. The result's level is 1 even though the picked column's script says 5.
TEST_F(EnumeratedTest, StaticListedColumnsMakeItStaticWhateverTheSelector) {
  EnumeratedColumn& e = Make3(Make<ConstantHolder>());
  for (PlanColumn* c : listed) c->isstatic = true;
  EXPECT_TRUE(e.Static());
  EXPECT_FALSE(e.AlmostStatic() || e.NotNull());
  ColumnRunTime& rt = Rt(e);
  EXPECT_NE((dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-25>>*>(&rt)), nullptr);
  selector = 2;
  ls[1].level = Level(5);
  Recno_Level got = rt.Get(Nat(*on, 1));
  EXPECT_EQ(got.first->GetNatural(), 201u);
  EXPECT_EQ(got.second.Get(), 1);
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  EXPECT_EQ(&rt.HolderOf(), &H(*on));
}

// The complex strategy is used only at version 12 with an empty context. Version 13, or a context
// column that the selector uses and that is in the common set, gives the simple one. Every
// strategy still answers 102 for record 2 with selector 1.
TEST_F(EnumeratedTest, StrategyByVersionAndContext) {
  struct Case {
    int version;
    bool context;
    const char* strategy;
  } cases[] = {{12, false, "complex"}, {13, false, "simple"}, {12, true, "simple"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strategy);
    Setup::SetByteCodeVersion(c.version);
    EnumeratedColumn& e = Make3(Make<ConstantHolder>());
    Object_Context context;
    Script xs;
    if (c.context) {
      PlanColumn& x = Own(new PlanColumn("x", *on, *on, &xs));
      ref->uses = {&x};
      Shareable::AllCommon().insert(&x);
      context.push_back(&x);
    }
    ColumnRunTime* rt = &Rt(e, context);
    std::string strategy = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-25>>*>(rt) ? "simple"
                           : dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<-25>>*>(rt)
                               ? "complex"
                               : "other";
    EXPECT_EQ(strategy, c.strategy);
    selector = 1;
    EXPECT_EQ(rt->Get(Nat(*on, 2)).first->GetNatural(), 102u);
    // Empties the common set so the context column of one case does not reach the next.
    Shareable::AllCommon().clear();
  }
}

// The cost is the largest listed cost, and asking stops once one is too dear. In {3, 40, 50} the
// third column is never asked and 40 is returned, while in {3, 4, 31} it is asked and 31 is
// returned, so the limit lies between 31 and 40. The selector's cost of 60 is never asked.
TEST_F(EnumeratedTest, CostIsTheDearestListedUntilOneIsTooDear) {
  struct Case {
    uint32_t a, b, c, cost;
    int lastasked;
  } cases[] = {{3, 40, 50, 40, 0}, {3, 4, 5, 5, 1}, {40, 3, 50, 40, 0}, {3, 4, 31, 31, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost);
    EnumeratedColumn& e = Make3(Make<ConstantHolder>());
    rs.cost = Cost(60);
    ls[0].cost = Cost(c.a);
    ls[1].cost = Cost(c.b);
    ls[2].cost = Cost(c.c);
    EXPECT_EQ(Rt(e).GetMaxCost().Value(), c.cost);
    EXPECT_EQ(ls[2].costs, c.lastasked);
    EXPECT_EQ(rs.costs, 0);
  }
}

// Over a global holder the column is reversible. FlagDependencies passes the same bit to the
// selector and to each listed column, and reversing any value gives the global record with after
// left false.
TEST_F(EnumeratedTest, MarksTheSelectorFirstAndReversesToTheGlobalRecord) {
  GlobalHolder& g = Make<GlobalHolder>();
  EnumeratedColumn& e = Make3(g);
  EXPECT_TRUE(e.Reversible());
  ColumnRunTime& rt = Rt(e);
  rt.FlagDependencies(2);
  EXPECT_EQ(rs.flagged, std::vector<uint32_t>{2});
  for (Script& s : ls) EXPECT_EQ(s.flagged, std::vector<uint32_t>{2});
  bool after = false;
  Recno_Ref found = rt.Reverse(Nat(*n, 5), after);
  EXPECT_TRUE(found.Equal(H(g).CreateGlobal()));
  EXPECT_FALSE(after);
}

}  // namespace
