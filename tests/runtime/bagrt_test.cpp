// The bag run-time interface: registration, Find and cursors, parcels and
// the limited parcel, the cursor adaptors, and the strategies' cost and
// marking.
#include <gtest/gtest.h>

#include "bagfix.h"
#include "support/warnlog.h"

namespace {

// Fixture that builds ListBags whose element and group holder are both the one constant holder
// made in SetUp. It records every bag and run time it hands out so that TearDown can free them.
class BagTest : public KindTest {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
  }
  void TearDown() override {
    // Run times are freed before the bags they were taken from, and both are freed before the base
    // fixture tears down.
    for (BagRunTime* r : bagruntimes) delete r;
    for (Bag* b : bags) delete b;
    KindTest::TearDown();
  }
  ListBag& NewBag(ListPlan& plan, bool isstatic = false) {
    // The name comes from the count so far, so the bags are called bag0, bag1, and so on, in order
    // of creation.
    ListBag* b = new ListBag("bag" + std::to_string(bags.size()), *n, *n, plan, isstatic);
    bags.push_back(b);
    return *b;
  }
  BagRunTime& Run(Bag& bag) {
    BagRunTime* r = bag.RunTime().Get();
    // RunTime().Get() can hand back the same pointer more than once. The test at the end shows
    // this for the changeable adaptor. Recording the pointer only once keeps TearDown from
    // deleting it twice.
    if (std::find(bagruntimes.begin(), bagruntimes.end(), r) == bagruntimes.end()) bagruntimes.push_back(r);
    return *r;
  }
  std::vector<Natural> Naturals(const Sorted00& s) {
    std::vector<Natural> out;
    for (size_t i = 0; i < s.size(); i++) out.push_back(s[i]->GetNatural());
    return out;
  }
  int Warnings(const std::string& prefix) {
    int count = 0;
    // An rfind starting at position 0 matches only at the start, so this counts warnings that
    // begin with the prefix.
    for (const std::string& w : LoggedWarnings())
      if (w.rfind(prefix, 0) == 0) count++;
    return count;
  }

  Holder* n = nullptr;
  std::vector<Bag*> bags;
  std::vector<BagRunTime*> bagruntimes;
};

TEST_F(BagTest, FindStartsAtOrAfterTheStartRecord) {
  ListPlan plan;
  plan.sets[1] = {10, 20, 30};
  BagRunTime& rt = Run(NewBag(plan));
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  EXPECT_EQ(&rt.HolderOf(), &H(*n));
  struct Case {
    int start;  // 0: no start
    Natural first;
    bool cursor;
  } cases[] = {{0, 10, true}, {20, 20, true}, {25, 30, true}, {30, 30, true}, {31, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    BagRunTime_Found found = rt.Find(Nat(*n, 1), c.start ? Nat(*n, c.start) : Recno_Ref());
    EXPECT_EQ(found.first.first ? found.first.first->GetNatural() : 0, c.first);
    EXPECT_EQ(found.first.second.Get(), 1);
    EXPECT_EQ(found.second != nullptr, c.cursor);
    // The caller owns the cursor. Deleting the null cursor from the last case does nothing.
    delete found.second;
  }
  BagRunTime_Found found = rt.Find(Nat(*n, 1), Recno_Ref());
  EXPECT_EQ(found.second->StepNext(Recno_Ref()).first->GetNatural(), 20u);
  EXPECT_EQ(found.second->StepNext(Recno_Ref()).first->GetNatural(), 30u);
  EXPECT_TRUE(found.second->StepNext(Recno_Ref()).first.IsNull());
  delete found.second;
  found = rt.Find(Nat(*n, 1), Recno_Ref());
  // Stepping with a start of 21 skips 20 and lands on 30, the first element at or after 21.
  EXPECT_EQ(found.second->StepNext(Nat(*n, 21)).first->GetNatural(), 30u);
  delete found.second;
  // ListCursor::live counts the cursors that still exist. Zero here shows that every delete above
  // freed its cursor.
  EXPECT_EQ(ListCursor::live, 0);
}

TEST_F(BagTest, ParcelRestPushesEveryStrideThElement) {
  ListPlan plan;
  for (Natural i = 1; i <= 20; i++) plan.sets[1].push_back(i);
  BagRunTime& rt = Run(NewBag(plan));
  BagRunTime_Found found = rt.Find(Nat(*n, 1), Recno_Ref());
  found.second->StepNext(Recno_Ref());
  found.second->StepNext(Recno_Ref());  // three elements passed
  // Find and two steps have passed the elements 1, 2 and 3, so the stride is 3. The parcel takes
  // 6, 9, 12, 15 and 18 and stops because 21 is past the last element, 20.
  EXPECT_EQ(Naturals(found.second->LimitedParcel(Recno_Ref())), (std::vector<Natural>{6, 9, 12, 15, 18}));
  delete found.second;
}

TEST_F(BagTest, LimitedParcelCapsSortsAndBounds) {
  ListPlan plan;
  plan.sets[1] = {1};
  BagRunTime& rt = Run(NewBag(plan));
  struct Case {
    const char* name;
    std::vector<Natural> offered;
    Natural endbefore;  // 0: none
    std::vector<Natural> parcel;
  };
  // hundred offers 300 down to 201. Its first 63 values are 300 down to 238, which the parcel
  // returns ascending as 238 to 300.
  std::vector<Natural> hundred, first63;
  for (Natural i = 0; i < 100; i++) hundred.push_back(300 - i);  // descending
  for (Natural i = 238; i <= 300; i++) first63.push_back(i);
  Case cases[] = {
      {"the first 63 offered, sorted", hundred, 0, first63},
      {"duplicates removed", {5, 3, 5, 1}, 0, {1, 3, 5}},
      {"endbefore at the first point", {7, 2, 3}, 7, {}},
      {"endbefore stops the pushing", {2, 3, 9, 4}, 9, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The plan is shared with the bag, so the cursor from the next Find offers the values of this
    // case.
    plan.offered = c.offered;
    BagRunTime_Found found = rt.Find(Nat(*n, 1), Recno_Ref());
    EXPECT_EQ(Naturals(found.second->LimitedParcel(c.endbefore ? Nat(*n, c.endbefore) : Recno_Ref())),
              c.parcel);
    delete found.second;
  }
}

TEST_F(BagTest, ASlowParcelIsReportedAbove100Ms) {
  ListPlan plan;
  plan.sets[1] = {1};
  plan.offered = {4, 5};
  plan.clock = &clock;
  BagRunTime& rt = Run(NewBag(plan));
  // A parcel that takes 100 ms on the test clock passes without a warning. A parcel that takes 101
  // ms logs one warning, which names the time and the parcel size.
  for (uint64_t ms : {100u, 101u}) {
    plan.parcelms = ms;
    BagRunTime_Found found = rt.Find(Nat(*n, 1), Recno_Ref());
    EXPECT_EQ(found.second->LimitedParcel(Recno_Ref()).size(), 2u);
    delete found.second;
  }
  EXPECT_EQ(Warnings("Limited parcel too long"), 1);
  EXPECT_EQ(Warnings("Limited parcel too long 101 ms size 2"), 1);
}

TEST_F(BagTest, CursorAdaptorsForwardAndOwnTheirCursor) {
  ListPlan plan;
  for (Natural i = 1; i <= 9; i++) plan.sets[1].push_back(i);
  BagRunTime& rt = Run(NewBag(plan));
  for (int kind = 0; kind < 2; kind++) {
    BagRunTime_Found found = rt.Find(Nat(*n, 1), Recno_Ref());
    // Both adaptor directions wrap the same ListCursor. Live stays 1 while the adaptor exists and
    // drops to 0 when it is deleted, which shows the adaptor owns the cursor.
    BagRunTime_Cursor<Recno_Ref>* adaptor =
        kind ? static_cast<BagRunTime_Cursor<Recno_Ref>*>(
                   new BagRunTime_RecnoRefToRecnoCursor<HolderRunTime_Base>(H(*n), *found.second))
             : new BagRunTime_RecnoToRecnoRefCursor<HolderRunTime_Base>(H(*n), *found.second);
    EXPECT_EQ(adaptor->StepNext(Recno_Ref()).first->GetNatural(), 2u);
    // After one step, two elements have been passed, so the stride is 2 and the parcel is 4, 6 and
    // 8.
    EXPECT_EQ(Naturals(adaptor->LimitedParcel(Recno_Ref())), (std::vector<Natural>{4, 6, 8}));
    EXPECT_EQ(ListCursor::live, 1);
    delete adaptor;
    EXPECT_EQ(ListCursor::live, 0);
  }
}

TEST_F(BagTest, StaticBagsCostNothingSimpleOnesAskOnce) {
  ListPlan expensive;
  expensive.cost = Cost(40);
  // A static bag reports cost 0 without asking its plan, so the plan's costs counter stays 0.
  EXPECT_EQ(Run(NewBag(expensive, true)).GetMaxCost().Value(), 0u);
  EXPECT_EQ(expensive.costs, 0);

  // Asked before the prepare pass: computed and kept; the pass keeps it.
  ListPlan early;
  early.cost = Cost(7);
  BagRunTime& first = Run(NewBag(early));
  EXPECT_EQ(first.GetMaxCost().Value(), 7u);
  // Changing the plan after the first ask must not show up: the cost of 7 is kept, and PrepareAll
  // does not compute it again.
  early.cost = Cost(9);
  // Not asked before: the pass computes it.
  ListPlan late;
  late.cost = Cost(12);
  BagRunTime& second = Run(NewBag(late));
  Preparable::PrepareAll();
  EXPECT_EQ(first.GetMaxCost().Value(), 7u);
  EXPECT_EQ(early.costs, 1);
  // The cost of 12 was fixed by PrepareAll, so this later change of the plan is not seen.
  late.cost = Cost(3);
  EXPECT_EQ(second.GetMaxCost().Value(), 12u);
  EXPECT_EQ(late.costs, 1);
  auto* simple = dynamic_cast<BagRunTime_Adaptor<SecondaryBag_Simple<-1102>>*>(&second);
  ASSERT_NE(simple, nullptr);
  EXPECT_TRUE(simple->evaluator.prepared);
}

TEST_F(BagTest, MarksReachEveryRunTimeOnceOverADiamondAndACycle) {
  // a reads b and c, which both read the static d.
  ListPlan a, b, c, d;
  BagRunTime& ra = Run(NewBag(a));
  BagRunTime& rb = Run(NewBag(b));
  BagRunTime& rc = Run(NewBag(c));
  BagRunTime& rd = Run(NewBag(d, true));
  a.reads = {&rb, &rc};
  b.reads = {&rd};
  c.reads = {&rd};
  // Mark 0 flags nothing. Repeating mark 1 reaches each plan only once. d, which both b and c
  // read, is also flagged only once per mark.
  ra.FlagDependencies(0);
  EXPECT_TRUE(a.flagged.empty());
  ra.FlagDependencies(1);
  ra.FlagDependencies(1);
  ra.FlagDependencies(3);  // 1 was seen: nothing passes
  ra.FlagDependencies(4);
  for (ListPlan* p : {&a, &b, &c, &d}) EXPECT_EQ(p->flagged, (std::vector<uint32_t>{1, 4}));
  // A cycle ends.
  ListPlan x, y;
  BagRunTime& rx = Run(NewBag(x));
  BagRunTime& ry = Run(NewBag(y));
  x.reads = {&ry};
  y.reads = {&rx};
  // x and y read each other, yet each is flagged exactly once, so the walk ends at a run time it
  // has already seen.
  rx.FlagDependencies(2);
  EXPECT_EQ(x.flagged, std::vector<uint32_t>{2});
  EXPECT_EQ(y.flagged, std::vector<uint32_t>{2});
}

TEST_F(BagTest, ChangeableAdaptorPassesChangesOn) {
  ListPlan plan;
  ListBag& bag = NewBag(plan);
  // The adaptor is pushed by hand rather than through Run. The check at the end shows it becomes
  // the bag's run time, so it is still freed only once.
  auto* rt = new BagRunTime_ChangableAdaptor<ListEvaluator>(bag);
  bagruntimes.push_back(rt);
  BagRunTime_Base& base = *rt;
  base.Insert(Nat(*n, 1), Nat(*n, 2));
  base.Remove(Nat(*n, 1), Nat(*n, 2));
  // Both removes of the same pair reach the plan, so removes counts 2 even though only one insert
  // came first.
  base.Remove(Nat(*n, 1), Nat(*n, 2));
  EXPECT_EQ(plan.inserts, 1);
  EXPECT_EQ(plan.removes, 2);
  EXPECT_EQ(bag.RunTime().Get(), rt);
}

}  // namespace
