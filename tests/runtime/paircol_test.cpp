// The pair column kinds over a pair holder of naturals: the key columns'
// components, the less column's order, and the nest column's pair with its
// level, strategy, cost and reverse.
#include <gtest/gtest.h>

#include "kindfix.h"
#include "objects/keycol.h"
#include "objects/lessco.h"
#include "objects/nestco.h"
#include "runtime/keycol_e.h"
#include "runtime/nestco_e.h"
#include "util/setup.h"

namespace {

class PairColumnTest : public KindTest {
 protected:
  // Saves the byte-code version that is current before this test changes it, so TearDown can put
  // it back even after a test sets another version partway through.
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(13);
    // n is a constant holder of naturals, and pair is its pair holder with n on both sides; most
    // tests build their records through these two.
    n = &Make<ConstantHolder>();
    pair = &Pair(*n, *n);
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    KindTest::TearDown();
  }
  // Of maps a null record to 0, so a wrong null fails as a plain mismatch instead of a call
  // through a null reference.
  Natural Of(const Recno_Ref& r) { return r ? r->GetNatural() : 0; }
  // Is tells which strategy adaptor wraps a run-time by trying a dynamic_cast to each one. The tag
  // must be the one the column uses, or even the right strategy fails the cast. Any name other
  // than "static" or "simple" checks for the complex one.
  template <int tag>
  static bool Is(ColumnRunTime& rt, const char* strategy) {
    std::string s = strategy;
    if (s == "static") return dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<tag>>*>(&rt);
    if (s == "simple") return dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<tag>>*>(&rt);
    return dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<tag>>*>(&rt);
  }

  Holder* n = nullptr;
  Holder* pair = nullptr;
  int32_t version = 0;
};

TEST_F(PairColumnTest, KeyColumnsGiveTheComponentsStaticallyAtLevelOne) {
  // The boolean picks the component: true gives the head column, false the tail.
  KeyColumn& head = Own(new KeyColumn(Re<Holder>(*pair), true, "head"));
  KeyColumn& tail = Own(new KeyColumn(Re<Holder>(*pair), false, "tail"));
  EXPECT_TRUE(head.IsHead() && !head.IsTail() && tail.IsTail() && !tail.IsHead());
  EXPECT_TRUE(head.Static() && head.NotNull() && !head.AlmostStatic());
  ColumnRunTime& h = Rt(head);
  ColumnRunTime& t = Rt(tail);
  EXPECT_TRUE((Is<-51>(h, "static") && Is<-52>(t, "static")));
  // The pair (1, 2): the head column must give 1 and the tail column 2.
  Recno_Ref p = Build(*pair, Nat(*n, 1), Nat(*n, 2));
  for (ColumnRunTime* rt : {&h, &t}) {
    Recno_Level got = rt->Get(p);
    EXPECT_EQ(Of(got.first), rt == &h ? 1u : 2u);
    // Both key columns answer at level 1 and report no cost, as fits their static strategy.
    EXPECT_EQ(got.second.Get(), 1);
    EXPECT_EQ(rt->GetMaxCost().Value(), 0u);
    EXPECT_EQ(&rt->TypeOf(), &H(*n));
    EXPECT_EQ(&rt->HolderOf(), &H(*pair));
    // No record, and a pair without a tail.
    EXPECT_TRUE(rt->Get(Recno_Ref()).first.IsNull());
  }
  // A pair whose tail is null: GetStatic2 still gives the head 4, and gives null for the tail.
  Recno_Ref headonly = Build(*pair, Nat(*n, 4), Recno_Ref());
  EXPECT_EQ(Of(h.GetStatic2(headonly, nullptr)), 4u);
  EXPECT_TRUE(t.GetStatic2(headonly, nullptr).IsNull());
}

TEST_F(PairColumnTest, LessColumnOrdersHeadBeforeTail) {
  Holder& b = Make<BoolHolder>();
  Holder& s = Make<StringHolder>();
  Holder& strings = Pair(s, s);
  LessColumn& less = Own(new LessColumn(Re<Holder>(b), Re<Holder>(*pair), "less"));
  LessColumn& sless = Own(new LessColumn(Re<Holder>(b), Re<Holder>(strings), "sless"));
  EXPECT_TRUE(less.IsLess() && less.Static() && less.NotNull());
  ColumnRunTime& rt = Rt(less);
  ColumnRunTime& srt = Rt(sless);
  Recno_Ref one = Nat(*n, 1);
  // Each case is a pair record and the run-time to ask. less is whether the head orders before the
  // tail, so equal values give false whether they sit in one record or two. A null tail orders
  // before 3, so (3, null) also gives false.
  struct Case {
    const char* name;
    Recno_Ref pair;
    ColumnRunTime* rt;
    bool less;
  } cases[] = {
      {"the same record twice", Build(*pair, one, one), &rt, false},
      {"(1, 2)", Build(*pair, Nat(*n, 1), Nat(*n, 2)), &rt, true},
      {"(2, 1)", Build(*pair, Nat(*n, 2), Nat(*n, 1)), &rt, false},
      {"equal naturals, two records", Build(*pair, Nat(*n, 3), Nat(*n, 3)), &rt, false},
      {"a null tail orders first", Build(*pair, Nat(*n, 3), Recno_Ref()), &rt, false},
      {"texts by their order", Build(strings, Str(s, "a"), Str(s, "b")), &srt, true},
      {"equal texts, two records", Build(strings, Str(s, "a"), Str(s, "a")), &srt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recno_Level got = c.rt->Get(c.pair);
    // ASSERT rather than EXPECT, so GetBool is never called on a null answer.
    ASSERT_FALSE(got.first.IsNull());
    EXPECT_EQ(got.first->GetBool(), c.less);
    EXPECT_EQ(got.second.Get(), 1);
  }
  EXPECT_TRUE(rt.Get(Recno_Ref()).first.IsNull());
  EXPECT_EQ(&rt.TypeOf(), &H(b));
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
}

TEST_F(PairColumnTest, NestMakesThePairAtTheColumnsLevelAndNullForNull) {
  Holder& on = Make<ConstantHolder>();
  Holder& nest = Pair(on, *n);
  Script sc;
  // The script sc drives the plan column; the test sets its level, nulls and cost fields and reads
  // its gets and flagged fields.
  PlanColumn& column = Own(new PlanColumn("c", on, *n, &sc));
  NestColumn& nc = Own(new NestColumn(Re<Column>(column), Re<Holder>(nest), "nest"));
  EXPECT_TRUE(nc.AlmostStatic() && nc.Unique() && nc.Sorted() && nc.Reversible());
  EXPECT_EQ(nc.HolderOf().Get(), &on);
  ColumnRunTime& rt = Rt(nc);
  EXPECT_TRUE(Is<-17>(rt, "simple"));
  // The level is set after the run-time is built, so the nest reads the column's level at each Get
  // and does not fix it when it is built.
  sc.level = Level(-3);
  Recno_Level got = rt.Get(Nat(on, 5));
  // The head is the input record itself. The tail is the column's value for it: the test expects
  // 1005 for 5.
  EXPECT_EQ(Of(H(nest).GetHead(got.first)), 5u);
  EXPECT_EQ(Of(H(nest).GetTail(got.first)), 1005u);
  EXPECT_EQ(got.second.Get(), -3);
  // A null value is null at its level, never a pair without a tail.
  sc.nulls = true;
  got = rt.Get(Nat(on, 5));
  EXPECT_TRUE(got.first.IsNull());
  EXPECT_EQ(got.second.Get(), -3);
  EXPECT_TRUE(rt.GetStatic2(Nat(on, 5), nullptr).IsNull());
  // No record: no pair, and the column is not asked.
  int gets = sc.gets;
  EXPECT_TRUE(rt.Get(Recno_Ref()).first.IsNull());
  EXPECT_EQ(sc.gets, gets);
  sc.nulls = false;
  EXPECT_EQ(Of(H(nest).GetTail(rt.GetStatic2(Nat(on, 2), nullptr))), 1002u);
  bool after = false;
  // Reverse gives back the head of a nest pair (7 here) and leaves after false.
  EXPECT_EQ(Of(rt.Reverse(Build(nest, Nat(on, 7), Nat(*n, 1)), after)), 7u);
  EXPECT_FALSE(after);
  EXPECT_TRUE(rt.Reverse(Recno_Ref(), after).IsNull());
  EXPECT_EQ(&rt.TypeOf(), &H(nest));
  EXPECT_EQ(&rt.HolderOf(), &H(on));
}

TEST_F(PairColumnTest, NestIsStaticOverAStaticColumnElseSimpleAtEveryVersion) {
  struct Case {
    int version;
    bool columnstatic;
    const char* strategy;
  } cases[] = {{12, false, "simple"}, {13, false, "simple"}, {12, true, "static"}, {13, true, "static"}};
  for (const Case& c : cases) {
    // The trace label packs both fields, for example 131 for version 13 over a static column.
    SCOPED_TRACE(c.version * 10 + c.columnstatic);
    Setup::SetByteCodeVersion(c.version);
    // Each case gets a fresh holder and column, so nothing from the previous case carries over.
    Holder& on = Make<ConstantHolder>();
    Script sc;
    sc.cost = Cost(9);
    PlanColumn& column = Own(new PlanColumn("c", on, *n, &sc));
    // This is set before the NestColumn is made, because nc.Static() is expected to follow it.
    column.isstatic = c.columnstatic;
    NestColumn& nc = Own(new NestColumn(Re<Column>(column), Re<Holder>(Pair(on, *n)), "nest"));
    EXPECT_EQ(nc.Static(), c.columnstatic);
    ColumnRunTime& rt = Rt(nc);
    EXPECT_TRUE(Is<-17>(rt, c.strategy));
    // Over a dynamic column the script's cost of 9 passes through; over a static one the nest
    // reports 0.
    EXPECT_EQ(rt.GetMaxCost().Value(), c.columnstatic ? 0u : 9u);
    // Flagging dependencies reaches the script only when the column is not static, so flagged then
    // holds the one value 2.
    rt.FlagDependencies(2);
    EXPECT_EQ(sc.flagged, c.columnstatic ? std::vector<uint32_t>{} : std::vector<uint32_t>{2});
  }
}

}  // namespace
