// The dereference column: the column at the row's record with the absorbed
// level, the time slice between the two, the tags and strategies, cost,
// reverse through both, and a tail key column as a row that is never null
// by declaration.
#include "objects/dercolum.h"

#include <gtest/gtest.h>

#include "kindfix.h"
#include "objects/keycol.h"
#include "runtime/dercolum_e.h"
#include "runtime/shareabl.h"
#include "util/setup.h"

namespace {

// x on "on" refers to x + 10 on "mid"; column gives y + 100 on n.
class DereferenceTest : public KindTest {
 protected:
  // Version 13 is the fixture's default, so Make3 gives the simple strategy unless a case sets
  // another version.
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(13);
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    KindTest::TearDown();
  }
  // Both scripts are reset on each call, so levels, counters and flags from an earlier case do not
  // leak. Record 1 on "on" goes to 11 on "mid" and then to 111 on n.
  DereferenceColumn& Make3() {
    on = &Make<ConstantHolder>("#on");
    mid = &Make<ConstantHolder>("#mid");
    n = &Make<ConstantHolder>();
    rs = Script();
    cs = Script();
    rs.offset = 10;
    cs.offset = 100;
    row = &Own(new PlanColumn("row", *on, *mid, &rs));
    column = &Own(new PlanColumn("column", *mid, *n, &cs));
    return Own(new DereferenceColumn(Re<Column>(*row), Re<Column>(*column), "d"));
  }
  // The two tags are checked in all three strategies. Tag -27 appears when the row is declared not
  // null, else -20.
  static std::string Strategy(ColumnRunTime& rt) {
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-27>>*>(&rt)) return "static -27";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-27>>*>(&rt)) return "simple -27";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<-27>>*>(&rt)) return "complex -27";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-20>>*>(&rt)) return "static -20";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-20>>*>(&rt)) return "simple -20";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<-20>>*>(&rt)) return "complex -20";
    return "other";
  }

  Holder *on = nullptr, *mid = nullptr, *n = nullptr;
  Script rs, cs;
  PlanColumn *row = nullptr, *column = nullptr;
  int32_t version = 0;
};

TEST_F(DereferenceTest, TheColumnAtTheReferencedRecord) {
  DereferenceColumn& d = Make3();
  EXPECT_EQ(d.ToDereference(), &d);
  ColumnRunTime& rt = Rt(d);
  // The slot lets the test see which operand receives the caller's shared values.
  Shareable_Values slot(nullptr);
  Recno_Level got = rt.Get2(Nat(*on, 1), &slot);
  EXPECT_EQ(got.first->GetNatural(), 111u);
  // The row shares the evaluation, the column runs on another record.
  EXPECT_EQ(rs.lastshared, &slot);
  EXPECT_EQ(cs.lastshared, nullptr);
  // Record 2 goes to 12 on "mid" and then to 112 through the static path.
  EXPECT_EQ(rt.GetStatic2(Nat(*on, 2), nullptr)->GetNatural(), 112u);
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  EXPECT_EQ(&rt.HolderOf(), &H(*on));
  rt.FlagDependencies(8);
  EXPECT_EQ(rs.flagged, std::vector<uint32_t>{8});
  EXPECT_EQ(cs.flagged, std::vector<uint32_t>{8});
}

// A pending side (negative level) makes the result negative with the larger magnitude. For
// example, row -2 and column 5 give -5. A null reference or an off slice skips the column read. A
// reference with the slice off gives null at -1.
TEST_F(DereferenceTest, LevelsNullReferencesAndTheTimeSlice) {
  struct Case {
    const char* name;
    bool rownull, columnnull, sliceoff;
    int rowlevel, columnlevel;
    Natural value;  // 0: null
    int level;
    int columnreads;
  } cases[] = {
      {"the larger level", false, false, false, 2, 5, 111, 5, 1},
      {"the row's larger level", false, false, false, 6, 5, 111, 6, 1},
      {"a pending row taints the value", false, false, false, -2, 5, 111, -5, 1},
      {"a pending column taints the value", false, false, false, 3, -1, 111, -3, 1},
      {"a null column value absorbs both", false, true, false, 4, 2, 0, 4, 1},
      {"a null reference: the row's level", true, false, false, 4, 7, 0, 4, 0},
      {"a pending null reference", true, false, false, -3, 7, 0, -3, 0},
      {"a null reference while the slice is off", true, false, true, 4, 7, 0, 4, 0},
      {"a reference while the slice is off", false, false, true, 4, 7, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Make3 per case resets cs.gets, so columnreads counts this case alone.
    ColumnRunTime& rt = Rt(Make3());
    rs.nulls = c.rownull;
    cs.nulls = c.columnnull;
    rs.level = Level(c.rowlevel);
    cs.level = Level(c.columnlevel);
    SliceOff(c.sliceoff);
    Recno_Level got = rt.Get(Nat(*on, 1));
    // The slice is switched back on at once, before any EXPECT, so later cases start with it on.
    SliceOff(false);
    EXPECT_EQ(got.first ? got.first->GetNatural() : 0u, c.value);
    EXPECT_EQ(got.second.Get(), c.level);
    EXPECT_EQ(cs.gets, c.columnreads);
  }
}

// Version 13 gives simple. Version 12 gives complex unless the row or the column is static or
// there is a context, which give simple. Two static operands give static.
TEST_F(DereferenceTest, TagAndStrategyFollowTheOperands) {
  struct Case {
    bool rownotnull, rowstatic, columnstatic;
    int version;
    bool context;
    const char* strategy;
  } cases[] = {
      {true, false, false, 13, false, "simple -27"},   {false, false, false, 13, false, "simple -20"},
      {false, false, false, 12, false, "complex -20"}, {true, false, false, 12, false, "complex -27"},
      {false, true, false, 12, false, "simple -20"},   {false, false, true, 12, false, "simple -20"},
      {false, false, false, 12, true, "simple -20"},   {true, true, true, 12, false, "static -27"},
      {false, true, true, 13, true, "static -20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strategy << " v" << c.version << " ctx" << c.context);
    Setup::SetByteCodeVersion(c.version);
    DereferenceColumn& d = Make3();
    row->notnull = c.rownotnull;
    row->isstatic = c.rowstatic;
    column->isstatic = c.columnstatic;
    rs.level = Level(3);
    Object_Context context;
    Script xs;
    // The column x is both in the row's uses and registered common, so the context is kept and the
    // run-time is registered under it.
    if (c.context) {
      PlanColumn& x = Own(new PlanColumn("x", *on, *on, &xs));
      row->uses = {&x};
      Shareable::AllCommon().insert(&x);
      context.push_back(&x);
    }
    ColumnRunTime& rt = Rt(d, context);
    EXPECT_EQ(Strategy(rt), c.strategy);
    EXPECT_EQ(d.RunTime(context).Get(), &rt);
    Recno_Level got = rt.Get(Nat(*on, 1));
    EXPECT_EQ(got.first->GetNatural(), 111u);
    // A static row answers at level 1 in every strategy.
    EXPECT_EQ(got.second.Get(), c.rowstatic ? 1 : 3);
    if (c.rowstatic && c.columnstatic) EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
    // Clearing keeps this case's x out of the next case's lookups.
    Shareable::AllCommon().clear();
  }
}

// The costs add up to a cap of 32: 5+7 gives 12, and 5+32 gives 32. A row of 40, already past the
// cap, is returned without asking the column.
TEST_F(DereferenceTest, CostStopsAtAnExpensiveRow) {
  struct Case {
    uint32_t row, column, cost;
    int columnasked;
  } cases[] = {{40, 3, 40, 0}, {5, 7, 12, 1}, {5, 32, 32, 1}, {31, 1, 32, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 100 + c.column);
    DereferenceColumn& d = Make3();
    rs.cost = Cost(c.row);
    cs.cost = Cost(c.column);
    EXPECT_EQ(Rt(d).GetMaxCost().Value(), c.cost);
    EXPECT_EQ(cs.costs, c.columnasked);
  }
}

// Value 150 goes through the column to 15 on "mid", and the row then gives 14 on "on". The column
// is asked first.
TEST_F(DereferenceTest, ReverseAsksTheColumnThenTheRow) {
  DereferenceColumn& d = Make3();
  std::vector<std::string> asked;
  column->reverse = [&](const Recno_Ref& value, bool& after) {
    asked.push_back("column " + std::to_string(value->GetNatural()));
    after = true;
    return value->GetNatural() == 999 ? Recno_Ref() : Nat(*mid, value->GetNatural() / 10);
  };
  row->reverse = [&](const Recno_Ref& value, bool&) {
    asked.push_back("row " + std::to_string(value->GetNatural()));
    return Nat(*on, value->GetNatural() - 1);
  };
  ColumnRunTime& rt = Rt(d);
  bool after = false;
  EXPECT_EQ(rt.Reverse(Nat(*n, 150), after)->GetNatural(), 14u);
  EXPECT_EQ(asked, (std::vector<std::string>{"column 150", "row 15"}));
  // Nothing from the column: the row is not asked, the column's flag stays.
  asked.clear();
  // Reset so the test can see that the column's after=true is what reaches the caller.
  after = false;
  EXPECT_TRUE(rt.Reverse(Nat(*n, 999), after).IsNull());
  EXPECT_TRUE(after);
  EXPECT_EQ(asked, std::vector<std::string>{"column 999"});
}

TEST_F(DereferenceTest, ATailKeyRowOverAPairWithoutTailGivesNull) {
  Holder& u = Make<ConstantHolder>();
  Holder& pair = Pair(u, u);
  KeyColumn& tail = Own(new KeyColumn(Re<Holder>(pair), false, "tail"));
  Script cs2;
  cs2.offset = 100;
  PlanColumn& plus = Own(new PlanColumn("plus", u, u, &cs2));
  plus.isstatic = true;
  DereferenceColumn& d = Own(new DereferenceColumn(Re<Column>(tail), Re<Column>(plus), "d"));
  ColumnRunTime& rt = Rt(d);
  EXPECT_EQ(Strategy(rt), "static -27");
  // Here the tail is record 2, and plus adds 100, giving 102.
  EXPECT_EQ(rt.Get(Build(pair, Nat(u, 1), Nat(u, 2))).first->GetNatural(), 102u);
  // With no tail the reference is null, so the column is never asked. The count of one static call
  // comes from the read above.
  EXPECT_TRUE(rt.Get(Build(pair, Nat(u, 1), Recno_Ref())).first.IsNull());
  EXPECT_EQ(cs2.statics, 1);
}

}  // namespace
