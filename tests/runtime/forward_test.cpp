// The late-binding kinds and the stored column: forward columns and bags
// bound after their readers (cycles included), the stored column over
// changing and static columns, and the partitioned bags' branches and cost
// walk.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "bagkindfix.h"
#include "objects/conditba.h"
#include "objects/dercolum.h"
#include "objects/derefeba.h"
#include "objects/elseco.h"
#include "objects/forwarba.h"
#include "objects/forwarco.h"
#include "objects/storedco.h"
#include "runtime/forwarba_e.h"
#include "runtime/forwarco_e.h"
#include "runtime/partitba.h"
#include "util/setup.h"
#include "util/startup.h"
#include "util/timer.h"

namespace {

// Fixture over BagKindTest that runs every test under byte-code version 13 and puts back the
// version it found, so tests that switch to 12 do not carry it into later tests.
class ForwardTest : public BagKindTest {
 protected:
  void SetUp() override {
    BagKindTest::SetUp();
    // Saved before the override so TearDown can restore whatever the base set-up left in force.
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(13);
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    BagKindTest::TearDown();
  }
  // Renders a natural record as its decimal number and an empty reference as "null", the form all
  // expectations below compare against.
  static std::string V(const Recno_Ref& r) { return r ? std::to_string(r->GetNatural()) : "null"; }
  // A column over naturals whose values the test sets; every read reads
  // the data segment cell.
  PlanColumn& Data(Script& script, std::map<Natural, Natural>& data, int& calls,
                   std::optional<Depend_PrimarySegment> cell = std::nullopt) {
    // The name takes the current count of owned columns, so each data column made in one test gets
    // a distinct name.
    PlanColumn& c = Own(new PlanColumn("data" + std::to_string(columns.size()), *n, *n, &script));
    // Captures data and calls by reference: a test changing the map after building the column
    // changes what later reads return, and calls counts every evaluation, which the tests use to
    // tell cached reads from recomputation.
    c.value = [this, &data, &calls, cell](const Recno_Ref& x) {
      calls++;
      // Reading the segment, when one is given, makes the running result depend on it, so
      // Depend::PrimaryChanged on that cell reaches readers of this column.
      if (cell) Depend::SegmentRead(*cell);
      // A null record and a missing key both give an empty reference.
      auto it = x ? data.find(x->GetNatural()) : data.end();
      return it == data.end() ? Recno_Ref() : N(it->second);
    };
    return c;
  }
  // An unbound forward column from and to the naturals holder; isconst goes to the constructor as
  // its constant flag.
  ForwardColumn& Forward(bool isconst = false) {
    return Own(new ForwardColumn(Re<Holder>(*n), Re<Holder>(*n), isconst, "fw"));
  }
  ForwardBag& ForwardB(bool isconst = false) {
    return OwnBag(new ForwardBag(Re<Holder>(*n), Re<Holder>(*n), isconst, "fb"));
  }
  // Only a default; SetUp overwrites it with the version in force.
  int version = 13;
};

// --- stored column ---

// A reader of one record of a column, registered as a derived result.
class Reader : public Depend {
 public:
  // The column and record this reader reads; the tests count its recalculations to see which
  // readers a change reached.
  ColumnRunTime& column;
  Recno_Ref record;
  int recalculated = 0;
  Reader(ColumnRunTime& c, Recno_Ref r) : column(c), record(r) {}
  void Read() {
    // Taken before the read so the secondary entry put below covers the segments that Get touches.
    Mark mark = ActiveStep();
    column.Get(record);
    PutSecondary(Instance{1, this}, mark, 5, 0);
  }
  // Counts the call and reads the same record again, so a recalculation also re-registers the
  // read.
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    recalculated++;
    column.Get(record);
    return false;
  }
};

TEST_F(ForwardTest, StoredColumnKeepsAChangingColumnAndFollowsItsChanges) {
  Script s;
  s.cost = Cost(3);
  std::map<Natural, Natural> data = {{1, 10}, {2, 20}};
  int calls = 0;
  Depend_PrimarySegment cell = Depend::PutPrimary(false);
  PlanColumn& kept = Data(s, data, calls, cell);
  // Dear enough for the cache to keep its values in the store.
  kept.value = [inner = kept.value](const Recno_Ref& x) {
    Counter::Increase(50);
    return inner(x);
  };
  // Reverse adds 7 and sets after, so reversing 5 gives 12, checked below.
  kept.reverse = [this](const Recno_Ref& v, bool& after) {
    after = true;
    return N(v->GetNatural() + 7);
  };
  StoredColumn& stored = Own(new StoredColumn(Re<Column>(kept), "st"));
  EXPECT_FALSE(stored.Static());
  ColumnRunTime& rt = Rt(stored);
  // The stored column's run-time reports cost 1, although the kept column's script costs 3.
  EXPECT_EQ(rt.GetMaxCost().Value(), 1u);
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  EXPECT_EQ(&rt.HolderOf(), &H(*n));
  bool after = false;
  EXPECT_EQ(V(rt.Reverse(N(5), after)), "12");
  EXPECT_TRUE(after);

  EXPECT_EQ(V(rt.Get(N(1)).first), "10");
  EXPECT_EQ(rt.Get(N(1)).second.Get(), 2) << "a value kept in the store is one level deeper";
  EXPECT_EQ(V(rt.Get(N(3)).first), "null");
  // From here calls must not grow: both the kept 10 for record 1 and the kept null for record 3
  // come from the cache.
  int before = calls;
  EXPECT_EQ(V(rt.Get(N(1)).first), "10");
  EXPECT_EQ(V(rt.GetStatic2(N(3), nullptr)), "null");
  EXPECT_EQ(calls, before) << "a kept value is read from the cache";

  // Readers of a record whose value stays are left alone.
  Reader two(rt, N(2)), one(rt, N(1));
  two.Read();
  one.Read();
  // Record 1 changes and record 3 gains a value, while record 2 keeps 20; the shared cell is
  // announced changed for all of them.
  data[1] = 11;
  data[3] = 33;
  Depend::PrimaryChanged(cell);
  RecalculateAll();
  EXPECT_EQ(two.recalculated, 0);
  // Only the reader of the record whose value changed is recalculated, and the null kept for 3
  // gives way to 33.
  EXPECT_EQ(one.recalculated, 1);
  EXPECT_EQ(V(rt.Get(N(1)).first), "11");
  EXPECT_EQ(V(rt.Get(N(3)).first), "33");
  EXPECT_EQ(V(rt.Get(N(2)).first), "20");

  // Marks pass on once, when the cache's node takes them new.
  rt.FlagDependencies(0x1);
  rt.FlagDependencies(0x1);
  // Zero bits pass nothing on, so flagged holds a single entry after the three calls.
  rt.FlagDependencies(0);
  EXPECT_EQ(s.flagged, (std::vector<uint32_t>{0x1}));
}

// Over a static column the stored column is static itself, costs 0 and keeps values, nulls
// included, until Recno::Reset.
TEST_F(ForwardTest, StoredColumnOverAStaticColumnComputesEachValueOnceUntilTheCacheIsEmptied) {
  Script s;
  std::map<Natural, Natural> data = {{1, 10}};
  int calls = 0;
  PlanColumn& kept = Data(s, data, calls);
  kept.isstatic = true;
  StoredColumn& stored = Own(new StoredColumn(Re<Column>(kept), "st"));
  EXPECT_TRUE(stored.Static());
  ColumnRunTime& rt = Rt(stored);
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  Recno_Level first = rt.Get(N(1));
  EXPECT_EQ(V(first.first), "10");
  // Level 1 here, against level 2 for a value kept over a changing column.
  EXPECT_EQ(first.second.Get(), 1);
  EXPECT_EQ(V(rt.GetStatic2(N(2), nullptr)), "null");
  // These changes are not seen: record 1 still reads 10 and record 2 still null, so calls stays at
  // 2.
  data[1] = 99;
  data[2] = 98;
  EXPECT_EQ(V(rt.Get(N(1)).first), "10");
  EXPECT_EQ(V(rt.GetStatic2(N(2), nullptr)), "null") << "a kept null stays kept";
  EXPECT_EQ(calls, 2);
  // Emptying the cache forces recomputation, so 99 appears and calls rises to 3.
  Recno::Reset();
  EXPECT_EQ(V(rt.Get(N(1)).first), "99");
  EXPECT_EQ(calls, 3);

  // With the timer off every computed value is kept with a warning; a kept
  // one is read silently.
  const char* warning = "ISOFF - StoredColumn_Static - storing static value when timer is off";
  // Trace: record 2 is computed after the reset at 157 (warning 1), read again from the cache,
  // record 1 comes kept from 158, and after a second reset record 2 is computed again (warning 2).
  SliceOff(true);
  data[2] = 5;
  EXPECT_EQ(V(rt.Get(N(2)).first), "5");
  EXPECT_EQ(V(rt.Get(N(2)).first), "5");
  EXPECT_EQ(V(rt.Get(N(1)).first), "99");
  Recno::Reset();
  EXPECT_EQ(V(rt.Get(N(2)).first), "5");
  SliceOff(false);
  EXPECT_EQ(Warnings(warning), 2);
  // No marks reach the script of a static kept column.
  rt.FlagDependencies(0x1);
  EXPECT_TRUE(s.flagged.empty());
}

// --- forward column ---

TEST_F(ForwardTest, UnboundForwardColumnIsAStaticNull) {
  // Under both versions an unbound forward column is static, gives null at level 1, reverses to
  // null with after set and costs 0.
  for (int v : {12, 13}) {
    Setup::SetByteCodeVersion(v);
    ForwardColumn& f = Forward();
    EXPECT_TRUE(f.Static() && f.IsForward() && f.AlmostStatic());
    ColumnRunTime& rt = Rt(f);
    Recno_Level got = rt.Get(N(3));
    EXPECT_EQ(V(got.first), "null");
    EXPECT_EQ(got.second.Get(), 1);
    bool after = false;
    EXPECT_EQ(V(rt.Reverse(N(3), after)), "null");
    EXPECT_TRUE(after);
    EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
    EXPECT_EQ(&rt.TypeOf(), &H(*n));
  }
}

// (version, constant) -> level of a pending implementation, cost; every
// shape forwards the implementation's value, and a second binding wins.
TEST_F(ForwardTest, BoundForwardColumnShapes) {
  struct Row {
    int version;
    bool isconst;
    int level;
    uint32_t cost;
  };
  // Non-constant rows cost 32 and pass on the implementation's pending level -1; constant rows
  // cost 0 and report level 1.
  for (const Row& row :
       std::vector<Row>{{13, false, -1, 32}, {13, true, 1, 0}, {12, false, -1, 32}, {12, true, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << row.version << " " << row.isconst);
    Setup::SetByteCodeVersion(row.version);
    Script first, second;
    // The offset makes b's values distinct from a's: record 4 gives 2004, record 5 gives 2005.
    second.offset = 2000;
    second.level = Level(-1);
    second.cost = Cost(0);
    PlanColumn& a = Own(new PlanColumn("a", *n, *n, &first));
    PlanColumn& b = Own(new PlanColumn("b", *n, *n, &second));
    ForwardColumn& f = Forward(row.isconst);
    f.Implement2(Re<Column>(a));
    // Binding b replaces a, and binding b again is accepted; first is never read, so its gets and
    // statics stay 0.
    f.Implement2(Re<Column>(b));
    f.Implement2(Re<Column>(b));
    EXPECT_EQ(f.Static(), row.isconst);
    ColumnRunTime& rt = Rt(f);
    // Strategies are activated before use; the death test at the end shows Get before activation
    // ends the run.
    Recursive::ActivateAll();
    Recno_Level got = rt.Get(N(4));
    EXPECT_EQ(V(got.first), "2004");
    EXPECT_EQ(got.second.Get(), row.level);
    EXPECT_EQ(V(rt.GetStatic2(N(5), nullptr)), "2005");
    EXPECT_EQ(rt.GetMaxCost().Value(), row.cost);
    EXPECT_EQ(first.gets + first.statics, 0);
  }
}

TEST_F(ForwardTest, ForwardColumnOnAGlobalHolderReversesToItsRecord) {
  Holder& g = Make<GlobalHolder>();
  Script s;
  PlanColumn& impl = Own(new PlanColumn("impl", g, *n, &s));
  ForwardColumn& f = Own(new ForwardColumn(Re<Holder>(g), Re<Holder>(*n), false, "fw"));
  f.Implement2(Re<Column>(impl));
  ColumnRunTime& rt = Rt(f);
  Recursive::ActivateAll();
  bool after = false;
  // On a global holder, Reverse gives the holder's global record without calling the
  // implementation's reverse.
  EXPECT_TRUE(rt.Reverse(N(1), after).Equal(H(g).CreateGlobal()));
  EXPECT_EQ(s.reverses, 0);
}

// f(x) = base(x) else f(x - 1), with base set on odd records and pred(x) =
// x - 1 above 0: reaches itself through another record.
TEST_F(ForwardTest, ForwardColumnThroughItselfBuildsActivatesCostsAndMarksOnce) {
  for (int v : {12, 13}) {
    SCOPED_TRACE(v);
    Setup::SetByteCodeVersion(v);
    Script ps, bs;
    bs.offset = 500;
    std::map<Natural, Natural> preds;
    // Record 0 has no entry, so pred(0) is null and the chain back through f ends there.
    for (Natural x = 1; x <= 6; x++) preds[x] = x - 1;
    int calls = 0;
    PlanColumn& pred = Data(ps, preds, calls);
    PlanColumn& base = Own(new PlanColumn("base", *n, *n, &bs));
    base.value = [this](const Recno_Ref& x) {
      return x && x->GetNatural() % 2 ? N(x->GetNatural() + 500) : Recno_Ref();
    };
    ForwardColumn& f = Forward();
    // back reads f at pred(x), so impl = base else f(pred(x)) refers back to f through another
    // record.
    DereferenceColumn& back = Own(new DereferenceColumn(Re<Column>(pred), Re<Column>(f), "back"));
    ElseColumn& impl = Own(new ElseColumn(Re<Column>(base), Re<Column>(back), "impl"));
    f.Implement2(Re<Column>(impl));
    ColumnRunTime& rt = Rt(f);
    Recursive::ActivateAll();
    Rt(impl);
    Rt(back);
    // The forward column costs 32 on the cycle, and impl's cost is above 31 too.
    EXPECT_EQ(rt.GetMaxCost().Value(), 32u);
    EXPECT_GT(Rt(impl).GetMaxCost().Value(), 31u);
    // Brute force: the value of the nearest odd record at or below x.
    auto expect = [](Natural x) -> std::string {
      // Trace: for x = 4 the loop tries 4, then 3, and returns "503"; for x = 0 it tries only 0
      // and gives "null".
      for (Natural y = x + 1; y-- > 0;)
        if (y % 2) return std::to_string(y + 500);
      return "null";
    };
    for (Natural x = 0; x <= 6; x++) EXPECT_EQ(V(rt.Get(N(x)).first), expect(x)) << x;
    // Marks reach both pred's and base's scripts exactly once despite the cycle, and zero bits
    // pass none.
    rt.FlagDependencies(0x2);
    rt.FlagDependencies(0x2);
    rt.FlagDependencies(0);
    EXPECT_EQ(ps.flagged, (std::vector<uint32_t>{0x2}));
    EXPECT_EQ(bs.flagged, (std::vector<uint32_t>{0x2}));
  }
}

TEST_F(ForwardTest, OldProgramsKeepAConstantForwardsValueAndWarnOnceWithTheTimerOff) {
  Setup::SetByteCodeVersion(12);
  Script s;
  std::map<Natural, Natural> data = {{1, 10}};
  int calls = 0;
  PlanColumn& impl = Data(s, data, calls);
  impl.isstatic = true;
  ForwardColumn& f = Forward(true);
  f.Implement2(Re<Column>(impl));
  ColumnRunTime& rt = Rt(f);
  Recursive::ActivateAll();
  SliceOff(true);
  // The first read computes 10 and keeps it with a warning; the change to 11 is seen by neither
  // Get nor GetStatic2, so calls stays 1.
  EXPECT_EQ(V(rt.Get(N(1)).first), "10");
  data[1] = 11;
  EXPECT_EQ(V(rt.Get(N(1)).first), "10");
  EXPECT_EQ(V(rt.GetStatic2(N(1), nullptr)), "10");
  SliceOff(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Warnings("ISOFF - ForwardColumn - storing static value when timer is off"), 1);
  // Reset drops the kept value, so 11 appears and calls becomes 2.
  Recno::Reset();
  EXPECT_EQ(V(rt.Get(N(1)).first), "11");

  // Version 13 never caches.
  Setup::SetByteCodeVersion(13);
  ForwardColumn& g = Forward(true);
  g.Implement2(Re<Column>(impl));
  ColumnRunTime& grt = Rt(g);
  Recursive::ActivateAll();
  grt.Get(N(1));
  grt.Get(N(1));
  // Two uncached reads take calls from 2 to 4.
  EXPECT_EQ(calls, 4);
}

// --- forward bag ---

TEST_F(ForwardTest, UnboundForwardBagIsEmpty) {
  // Unlike the unbound forward column, the unbound forward bag is not static; it walks empty at
  // level 1 and costs 0.
  ForwardBag& f = ForwardB();
  EXPECT_TRUE(f.IsForward() && f.AlmostStatic());
  EXPECT_FALSE(f.Static());
  BagRunTime& rt = Rb(f);
  EXPECT_EQ(Walk(rt, N(1)), "-");
  EXPECT_EQ(rt.Find(N(1), Recno_Ref()).first.second.Get(), 1);
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  // Flagging an unbound bag only has to return.
  rt.FlagDependencies(0x1);
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  EXPECT_EQ(&rt.HolderOf(), &H(*n));
}

TEST_F(ForwardTest, BoundForwardBagForwardsAndCostsThirtyTwoOrZeroWhenConstant) {
  for (bool isconst : {false, true}) {
    SCOPED_TRACE(isconst);
    ListPlan first, second;
    first.sets[1] = {9};
    second.sets[1] = {2, 4, 6};
    second.cost = Cost(3);
    ForwardBag& f = ForwardB(isconst);
    // The second binding replaces the first: record 1 walks second's set, walking from 3 gives the
    // members after it, and record 2 is empty.
    f.Implement2(Re<Bag>(List(first)));
    f.Implement2(Re<Bag>(List(second)));
    EXPECT_EQ(f.Static(), isconst);
    BagRunTime& rt = Rb(f);
    Recursive::ActivateAll();
    EXPECT_EQ(Walk(rt, N(1)), "2 4 6 -");
    EXPECT_EQ(Walk(rt, N(1), N(3)), "4 6 -");
    EXPECT_EQ(Walk(rt, N(2)), "-");
    // Second's own cost of 3 is not reported: the forward bag gives 32, or 0 when constant.
    EXPECT_EQ(rt.GetMaxCost().Value(), isconst ? 0u : 32u);
    rt.FlagDependencies(0x4);
    rt.FlagDependencies(0x4);
    // Marks reach only the bound bag, and only once for the two calls.
    EXPECT_EQ(second.flagged, (std::vector<uint32_t>{0x4}));
    EXPECT_TRUE(first.flagged.empty());
  }
}

// F(x) = list(x) for odd x, else F(x - 1): a forward bag bound to a bag
// that refers back to it.
TEST_F(ForwardTest, ForwardBagThroughItselfBuildsActivatesCostsAndMarksOnce) {
  ListPlan lists;
  // Odd records 1 to 9 get the two members 10x and 10x + 1.
  for (Natural x = 1; x <= 9; x += 2) lists.sets[x] = {x * 10, x * 10 + 1};
  MapPlan odd, pred;
  for (Natural x = 0; x <= 9; x++) odd.values[x] = x % 2;
  for (Natural x = 1; x <= 9; x++) pred.values[x] = x - 1;
  MapColumn& isodd = Map(odd, false, b);
  MapColumn& before = Map(pred);
  ForwardBag& f = ForwardB();
  DereferenceBag& back = OwnBag(new DereferenceBag(Re<Column>(before), Re<Bag>(f), "back"));
  // impl takes list(x) where isodd holds, else back, which is F(pred(x)).
  ConditionalBag& impl =
      OwnBag(new ConditionalBag(Re<Column>(isodd), Re<Bag>(List(lists)), Re<Bag>(back), "impl"));
  f.Implement2(Re<Bag>(impl));
  BagRunTime& rt = Rb(f);
  Recursive::ActivateAll();
  Preparable::PrepareAll();
  EXPECT_EQ(rt.GetMaxCost().Value(), 32u);
  EXPECT_GT(Rb(impl).GetMaxCost().Value(), 31u);
  for (Natural x = 0; x <= 9; x++) {
    // Example: x = 4 gives y = 3 and "30 31 -"; x = 0 has no pred and an empty walk.
    Natural y = x % 2 ? x : x - 1;
    std::string expect = x == 0 ? "-" : std::to_string(y * 10) + " " + std::to_string(y * 10 + 1) + " -";
    EXPECT_EQ(Walk(rt, N(x)), expect) << x;
  }
  rt.FlagDependencies(0x8);
  // Marks reach both the list plan and the odd map.
  EXPECT_EQ(lists.flagged, (std::vector<uint32_t>{0x8}));
  EXPECT_EQ(odd.flagged, (std::vector<uint32_t>{0x8}));
}

// --- partitioned bags ---

// A branch whose cost the test sets, or that of a partitioned bag it leads
// back to.
class LoopBranch : public BagRunTime_Base {
 public:
  // With back set, GetMaxCost asks the partitioned bag again, forming a cost cycle.
  PartitionedBag_Base* back = nullptr;
  Cost cost = Cost(0);
  // Counts GetMaxCost calls, so the tests can see whether the partitioned bag asked this branch.
  int costs = 0;
  const HolderRunTime_Base* holder = nullptr;
  // Always an empty result at level 1 with no continuation.
  BagRunTime_Found Find(const Recno_Ref&, const Recno_Ref&) override {
    return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
  }
  Cost GetMaxCost() override {
    costs++;
    return back ? back->GetMaxCost() : cost;
  }
  void FlagDependencies(uint32_t) override {}
  const HolderRunTime_Base& TypeOf() override { return *holder; }
  const HolderRunTime_Base& HolderOf() override { return *holder; }
};

TEST_F(ForwardTest, PartitionedBagFindsInItsBranchesOnly) {
  ListPlan zero, two;
  zero.sets[1] = {3, 5};
  two.sets[1] = {7};
  // Three partitions with branch 1 left unset.
  PartitionedBag_Base parts(3);
  parts.SetBranch(0, &Rb(List(zero)));
  parts.SetBranch(2, &Rb(List(two)));
  struct Row {
    unsigned partition;
    std::string expect;
  };
  // Partition 1 has no branch, and 3 and 5 lie outside 0 to 2; each gives an empty result at level
  // 1 and no continuation.
  for (const Row& row : std::vector<Row>{{0, "3"}, {1, "-"}, {2, "7"}, {5, "-"}, {3, "-"}}) {
    BagRunTime_Found found = parts.FindLocal(row.partition, N(1), Recno_Ref());
    EXPECT_EQ(Show(found.first.first), row.expect) << row.partition;
    EXPECT_EQ(found.first.second.Get(), 1);
    if (row.expect == "-") EXPECT_EQ(found.second, nullptr);
    // The continuation belongs to the caller; deleting a null pointer does nothing.
    delete found.second;
  }
  parts.FlagDependencies(0x2);
  // Marks reach each set branch.
  EXPECT_EQ(zero.flagged, (std::vector<uint32_t>{0x2}));
  EXPECT_EQ(two.flagged, (std::vector<uint32_t>{0x2}));
}

TEST_F(ForwardTest, PartitionedBagCostsItsDearestBranchAndStopsAboveThirtyOne) {
  LoopBranch a, b, c;
  for (LoopBranch* x : {&a, &b, &c}) x->holder = &H(*n);
  a.cost = Cost(4);
  b.cost = Cost(9);
  PartitionedBag_Base parts(4);
  parts.SetBranch(0, &a);
  parts.SetBranch(1, &b);
  parts.SetBranch(3, &c);
  // The dearest of 4, 9 and c's 0.
  EXPECT_EQ(parts.GetMaxCost().Value(), 9u);
  parts.Prepare();
  EXPECT_TRUE(parts.prepared);
  // With only cheap branches preparation leaves shortcut off, so the cost is asked anew.
  EXPECT_FALSE(parts.shortcut);
  b.cost = Cost(12);
  EXPECT_EQ(parts.GetMaxCost().Value(), 12u) << "a cheap cost is asked again after preparation";
  a.cost = Cost(40);
  // Branches are walked in partition order; once branch 0 reports 40 the walk stops, so c is not
  // asked.
  int before = c.costs;
  EXPECT_EQ(parts.GetMaxCost().Value(), 40u);
  EXPECT_EQ(c.costs, before) << "the walk stops above 31";
}

TEST_F(ForwardTest, PartitionedBagWhoseBranchLeadsBackCostsThirtyTwo) {
  ListPlan cheap;
  cheap.cost = Cost(2);
  PartitionedBag_Base parts(3);
  LoopBranch loop;
  loop.back = &parts;
  loop.holder = &H(*n);
  parts.SetBranch(0, &Rb(List(cheap)));
  parts.SetBranch(2, &loop);
  // Asking the loop branch asks parts again, which answers 32; the loop is asked once.
  EXPECT_EQ(parts.GetMaxCost().Value(), 32u);
  EXPECT_EQ(loop.costs, 1);
  EXPECT_FALSE(parts.shortcut);
  parts.Prepare();
  EXPECT_TRUE(parts.shortcut && parts.prepared);
  EXPECT_EQ(parts.GetMaxCost().Value(), 32u);
  // Across Prepare and the next cost the loop is asked one more time in all.
  EXPECT_EQ(loop.costs, 2) << "an expensive bag answers at once after preparation";
}

// --- fatal reports ---

TEST_F(ForwardTest, ForwardStrategiesUsedBeforeActivationOrWithAnotherObjectEndTheRun) {
  // The threadsafe style runs each death statement in a fresh run of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Script s;
  PlanColumn& impl = Own(new PlanColumn("impl", *n, *n, &s));
  ForwardColumn& f = Forward();
  f.Implement2(Re<Column>(impl));
  // Before ActivateAll, Get, FlagDependencies with bits and the bag's Find each end the run with
  // the same error.
  EXPECT_DEATH(Rt(f).Get(N(1)), "Error #7fo20");
  EXPECT_DEATH(Rt(f).FlagDependencies(0x1), "Error #7fo20");
  ListPlan plan;
  ForwardBag& fb = ForwardB();
  fb.Implement2(Re<Bag>(List(plan)));
  EXPECT_DEATH(Rb(fb).Find(N(1), Recno_Ref()), "Error #7fo20");
  // Activating a bag strategy with a column, or a column strategy with a bag, ends the run with
  // another error.
  EXPECT_DEATH(
      {
        ForwardBag_RunTime<-1> strategy(fb);
        strategy.Activate(&impl, Object_Context());
      },
      "Error #7fo30");
  EXPECT_DEATH(
      {
        ForwardColumn_RunTime<-1> strategy(f, Object_Context());
        strategy.Activate(&fb, Object_Context());
      },
      "Error #7fo30");
  Rt(f).FlagDependencies(0);  // no bits: nothing to pass, nothing to fail
  Recursive::ActivateAll();
}

}  // namespace
