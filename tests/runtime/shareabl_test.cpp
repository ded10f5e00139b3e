// Shared sub-columns: the registry and its common lists, the slot chain,
// a common sub-column computed once per record with its level and cost
// reaching the result, the run-time that reads its slot, and the fatal
// reports of the registry.
#include <gtest/gtest.h>

#include "graphkind.h"
#include "runtime/column_e.h"
#include "support/warnlog.h"

namespace {

// top = shareable over left and right, which both read k (over a cell).
class SharedTest : public GraphTest {
 protected:
  // Builds top as a shareable over left and right, which both read k, so k is the one common
  // sub-column. The version is set first because it decides which strategies the run-times get. k
  // adds offset 100 to its cell value, left adds 10 and right adds 20. Run-times are installed
  // only once every operand is wired.
  void Build(int bytecodeversion) {
    Setup::SetByteCodeVersion(bytecodeversion);
    k = Make(GraphColumn::CREATE);
    k->cell = &cell;
    k->offset = 100;
    left = Make(GraphColumn::CREATE);
    left->operands = {k};
    left->offset = 10;
    right = Make(GraphColumn::CREATE);
    right->operands = {k};
    right->offset = 20;
    top = Make<GraphShare>(GraphColumn::CREATE);
    top->operands = {left, right};
    for (GraphColumn* c : std::vector<GraphColumn*>{k, left, right, top})
      c->almoststatic = true;  // simple strategies: count every call
    InstallRunTimes();
  }
  GraphCell cell;
  GraphColumn *k = nullptr, *left = nullptr, *right = nullptr;
  GraphShare* top = nullptr;
};

// The same record is read under versions 12 and 13. Only version 12 computes the common k once per
// record; version 13 evaluates it once for each reader.
TEST_F(SharedTest, CommonSubColumnIsComputedOncePerRecordUpToVersionTwelve) {
  cell.values[4] = 1000;
  for (int v : {12, 13}) {
    SCOPED_TRACE(v);
    Build(v);
    EXPECT_EQ(top->Shareable::common, Column_Vector{k});
    Recno_Level r = RT(top).Get(N(4));
    // Worked: the cell's 1000 plus k's 100 gives 1100, left adds 10 and right adds 20, and 1 more
    // is added, so 1 + 1110 + 1120 = 2231.
    EXPECT_EQ(Nat(r.first), 1u + (10 + 1100) + (20 + 1100));
    EXPECT_EQ(k->evaluations, v == 12 ? 1 : 2);
    // The static read expects k's part without the cell's 1000, so 1 + 110 + 120 = 231. It
    // evaluates k once more under version 12 and twice more under version 13.
    EXPECT_EQ(Nat(RT(top).GetStatic2(N(4), nullptr)), 1u + (10 + 100) + (20 + 100));
    EXPECT_EQ(k->evaluations, v == 12 ? 2 : 4);
    // Tears down and sets up again, so the next version builds on an empty fixture.
    TearDown();
    SetUp();
  }
}

// A pending cell leaves the shared value pending, and the result takes level -1. Once the cell is
// settled, the same record gives level 1.
TEST_F(SharedTest, PendingCommonValueMakesTheResultPending) {
  Build(12);
  cell.pending = true;
  EXPECT_EQ(RT(top).Get(N(1)).second.Get(), -1);
  cell.pending = false;
  EXPECT_EQ(RT(top).Get(N(1)).second.Get(), 1);
}

// With the slice off after k is read, the result is null at pending level -1. k has run once, and
// neither reader nor top has been evaluated.
TEST_F(SharedTest, SliceOffAfterTheCommonValueSkipsTheColumn) {
  Build(12);
  k->sliceoff = true;
  Recno_Level r = RT(top).Get(N(1));
  EXPECT_TRUE(r.first.IsNull());
  EXPECT_EQ(r.second.Get(), -1);
  EXPECT_EQ(k->evaluations, 1);
  EXPECT_EQ(left->evaluations + right->evaluations + top->evaluations, 0);
}

TEST_F(SharedTest, CostIsTheCommonCostPlusTheColumnsUnlessTheCommonIsCostly) {
  struct Case {
    uint32_t common, rest, expected;
  };
  // Worked: 3 and 4 add to 7, and 31 and 31 add to 62. Once either side reaches 32, the larger is
  // given: 31 with 32 gives 32, 32 with 1 gives 32, and 40 with 1 gives 40.
  for (Case c : {Case{3, 4, 7}, Case{31, 31, 62}, Case{31, 32, 32}, Case{32, 1, 32}, Case{40, 1, 40}}) {
    SCOPED_TRACE(c.common);
    Setup::SetByteCodeVersion(12);
    GraphColumn* kk = Make(GraphColumn::CREATE);
    kk->cost = Cost(c.common);
    GraphColumn* l = Make(GraphColumn::CREATE);
    l->operands = {kk};
    GraphShare* t = Make<GraphShare>(GraphColumn::CREATE);
    // t reads kk both directly and through l, so kk is its common column; kk costs c.common and
    // t's own cost is c.rest.
    t->operands = {l, kk};
    t->cost = Cost(c.rest);
    Shareable::InitAll();
    // The shareable's run-time must be the complex strategy adaptor, whose inner evaluator holds
    // the combined cost.
    auto* rt = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<-71>>*>(t->RunTime().Get());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->evaluator.evaluator.GetMaxCost().Value(), c.expected);
    // Every object's run-time joins the list, as the shell installs them.
    Object::InstallRunTime(*rt);
    Object::InstallRunTime(*l->RunTime().Get());
    Object::InstallRunTime(*kk->RunTime().Get());
  }
}

// In its own context, k's run-time reads slot 0 of the value chain instead of evaluating k. Its
// common is k's context-free run-time.
TEST_F(SharedTest, ColumnInItsOwnContextReadsItsSlot) {
  Build(12);
  Object_Context context{k};
  auto* simple = dynamic_cast<Column_SimpleRunTime<-1>*>(k->RunTime(context).Get());
  ASSERT_NE(simple, nullptr);
  EXPECT_EQ(simple->pos, 0u);
  EXPECT_EQ(&simple->common, static_cast<ColumnRunTime_Base*>(k->RunTime().Get()));
  // outer holds 77 and inner, chained to it, holds 88. A read at position 0 takes the innermost
  // slot, while Fetch at depth 1 reaches the outer one.
  Shareable_Values outer(nullptr);
  outer.Occupy(N(77));
  Shareable_Values inner(&outer);
  inner.Occupy(N(88));
  EXPECT_EQ(Nat(simple->Get2(N(1), &inner).first), 88u);
  EXPECT_EQ(simple->Get2(N(1), &inner).second.Get(), 1);
  EXPECT_EQ(Nat(simple->GetStatic2(N(1), &inner)), 88u);
  EXPECT_EQ(Nat(Shareable_Values::Fetch(&inner, 1)), 77u);
  // Reading a slot costs nothing, so the maximum cost is 0.
  EXPECT_EQ(simple->GetMaxCost().Value(), 0u);
  int before = k->evaluations;
  // The second call shares bit 0x2 with what is already set, and it leaves the flags at 0x2.
  // Marking evaluates nothing.
  simple->FlagDependencies(0x2);
  simple->FlagDependencies(0x6);
  EXPECT_EQ(simple->flags, 0x2u);
  EXPECT_EQ(k->evaluations, before);
  EXPECT_EQ(&simple->TypeOf(), &ScriptHolder());
}

// Version 12 makes one extra run-time per object for its non-empty context, four here; version 13
// makes none. The extras are counted among the installed run-times.
TEST_F(SharedTest, OnlyVersionTwelveMakesRunTimesOfNonEmptyContexts) {
  auto counts = []() {
    Object::ReportStatistics();
    std::string line = LoggedWarnings().back();
    unsigned all = 0, withcontext = 0;
    // The counts are read back from the last logged statistics line. Each call logs a fresh line,
    // so the difference isolates what Build made.
    sscanf(line.c_str(), "Generated %u objects of with %u had non empty context", &all, &withcontext);
    return std::make_pair(all, withcontext);
  };
  for (int v : {12, 13}) {
    auto before = counts();
    Build(v);
    auto after = counts();
    EXPECT_EQ(after.second - before.second, v == 12 ? 4u : 0u) << v;
    // Those of non-empty contexts join the global list, which releases them.
    EXPECT_EQ(Object::InstalledRunTimes(), 4u + (after.second - before.second)) << v;
    TearDown();
    SetUp();
  }
}

// Names are given in creation order: "1" for a, then "2" to "25" for shared. The common list sorts
// them as text, so "10" comes before "2" and "23". a is read by r only and is left out.
TEST_F(GraphTest, CommonListsSortNamesAsText) {
  GraphColumn* a = Make(GraphColumn::CREATE);  // "1"
  std::vector<GraphColumn*> shared;
  for (int i = 0; i < 24; i++) shared.push_back(Make(GraphColumn::CREATE));  // "2" .. "25"
  GraphColumn* l = Make(GraphColumn::CREATE);
  GraphColumn* r = Make(GraphColumn::CREATE);
  GraphShare* t = Make<GraphShare>(GraphColumn::CREATE);
  // Both operands read "2", "10" and "23".
  l->operands = {shared[0], shared[8], shared[21]};
  r->operands = {shared[21], shared[0], shared[8], a};
  t->operands = {l, r};
  Shareable::InitAll();
  std::vector<std::string> names;
  for (Column* c : t->Shareable::common) names.push_back(c->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"10", "2", "23"}));
  // The registry of all common columns holds the same three.
  EXPECT_EQ(Shareable::AllCommon().size(), 3u);
}

}  // namespace

namespace {

// Recursive definitions: one run-time per column, and marking ends.
TEST_F(GraphTest, MarkingACycleEndsAndMarkingWithNoBitsMarksNothing) {
  // a and b read each other. Installing must end with one run-time each, and b's first operand
  // must be a's run-time.
  Setup::SetByteCodeVersion(13);
  GraphColumn* a = Make(GraphColumn::CREATE);
  GraphColumn* b = Make(GraphColumn::CREATE);
  a->operands = {b};
  b->operands = {a};
  InstallRunTimes();
  EXPECT_EQ(a->RunTimeCount(), 1u);
  EXPECT_EQ(b->RunTimeCount(), 1u);
  auto* ra = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<GRAPH>>*>(a->RunTime().Get());
  auto* rb = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<GRAPH>>*>(b->RunTime().Get());
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(rb->evaluator.evaluator.operands[0], static_cast<ColumnRunTime_Base*>(ra));
  // Bits 0 mark nothing, and 0x1 goes round the cycle to both. Then 0x3, which shares the bit
  // already set, leaves both at 0x1. Finally 0x4 from b still reaches a, giving 0x5.
  ra->FlagDependencies(0);
  EXPECT_EQ(ra->flags | rb->flags, 0u);
  ra->FlagDependencies(0x1);
  ra->FlagDependencies(0x3);
  EXPECT_EQ(ra->flags, 0x1u);
  EXPECT_EQ(rb->flags, 0x1u);
  rb->FlagDependencies(0x4);
  EXPECT_EQ(ra->flags, 0x5u);
}

}  // namespace
