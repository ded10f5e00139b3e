// Virtual columns: dispatch on the record's descendant in both shapes,
// constant or not, for implemented, unimplemented, global-context, marker
// and null records; the dearest branch, a cycle through the column itself,
// flags reaching each implementation once, and the fatal reverse.
#include "objects/virtuaco.h"

#include <gtest/gtest.h>

#include "kindfix.h"
#include "runtime/virtuaco_e.h"
#include "util/setup.h"
#include "util/startup.h"
#include "virtuafix.h"

namespace {

class VirtualColumnTest : public VariantTest<KindTest> {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(12);
    n = &Make<ConstantHolder>();
    MakeVariant(*n);
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    // The implementations' run-times made by activation go with the test.
    for (Column* c : columns)
      if (c->RunTimeCount()) Rt(*c);
    KindTest::TearDown();
  }

  // A column whose every key is noted as text; its value is the natural
  // answer(key).
  PlanColumn& Fake(Holder& holder, Script& script, std::function<Natural(const Recno_Ref&)> answer) {
    PlanColumn& c = Own(new PlanColumn("impl" + std::to_string(columns.size()), holder, *n, &script));
    c.value = [this, answer](const Recno_Ref& key) {
      keys.push_back(Text(key));
      return Nat(*n, answer(key));
    };
    return c;
  }
  VirtualColumn& Virtual(Holder& holder, bool constant = false) {
    return Own(new VirtualColumn(Re<Holder>(holder), Re<Holder>(*n), constant, "v"));
  }
  ColumnRunTime& Start(Column& c) {
    ColumnRunTime& rt = Rt(c);
    Recursive::ActivateAll();
    Preparable::PrepareAll();
    return rt;
  }
  static std::string Show(const Recno_Level& r) {
    return Text(r.first) + "@" + std::to_string(r.second.Get());
  }

  Holder* n = nullptr;
  std::vector<std::string> keys;
  int version = 12;
};

TEST_F(VirtualColumnTest, PlainShapeKeysTheImplementationWithTheContext) {
  for (bool constant : {false, true}) {
    SCOPED_TRACE(constant);
    Script sa, sb, second;
    sa.level = sb.level = second.level = Level(3);
    sa.cost = Cost(4);
    sb.cost = Cost(9);
    VirtualColumn& v = Virtual(*t, constant);
    v.Implement("a", Re<Column>(Fake(*n, sa, [](const Recno_Ref& k) { return k->GetNatural() + 100; })));
    v.Implement("b", Re<Column>(Fake(*s, sb, [](const Recno_Ref& k) { return k->GetString().Length(); })));
    v.Implement("a", Re<Column>(Fake(*n, second, [](const Recno_Ref&) { return 0; })));
    ColumnRunTime& rt = Start(v);
    struct Case {
      Recno_Ref record;
      std::string value, key;
    } cases[] = {
        {A(5), "105", "5"},
        {B("xyz"), "3", "xyz"},
        {AB(), "<null>", ""},  // no implementation
        {Marker(VirtualHolder_Value::LOWEST), "<null>", ""},
        {Marker(VirtualHolder_Value::HIGHEST), "<null>", ""},
        {Recno_Ref(), "<null>", ""},
    };
    for (const Case& c : cases) {
      keys.clear();
      Recno_Level got = rt.Get(c.record);
      bool implemented = c.value != "<null>";
      // A constant column answers at level 1 through the static reads.
      EXPECT_EQ(Show(got), c.value + "@" + (implemented && !constant ? "3" : "1"));
      EXPECT_EQ(Text(rt.GetStatic2(c.record, nullptr)), c.value);
      std::vector<std::string> expected;
      if (implemented) expected = {c.key, c.key};
      EXPECT_EQ(keys, expected);
    }
    EXPECT_EQ(second.gets + second.statics, 0);  // the first implementation stays
    EXPECT_EQ(sa.gets, constant ? 0 : 1);
    EXPECT_EQ(rt.GetMaxCost().Value(), constant ? 0u : 9u);
    // A constant column stops the flags; a changing one passes each bit once.
    rt.FlagDependencies(0x1);
    rt.FlagDependencies(0x1);
    rt.FlagDependencies(0x2);
    std::vector<uint32_t> flags;
    if (!constant) flags = {0x1, 0x2};
    EXPECT_EQ(sa.flagged, flags);
  }
}

TEST_F(VirtualColumnTest, ParametrisedShapeBuildsThePairOrPassesTheParameter) {
  Holder& key = Pair(*t, *n);
  Holder& apair = Pair(*n, *n);
  Script sa, sab;
  VirtualColumn& v = Virtual(key);
  v.Implement("a", Re<Column>(Fake(apair, sa, [](const Recno_Ref& k) {
                return k->GetHead()->GetNatural() * 100 + k->GetTail()->GetNatural();
              })));
  v.Implement("ab", Re<Column>(Fake(*n, sab, [](const Recno_Ref& k) { return k->GetNatural() + 7; })));
  ColumnRunTime& rt = Start(v);
  struct Case {
    Recno_Ref head;
    std::string value, key;
  } cases[] = {
      {A(3), "304", "(3x4)"},  // built by the implementation's own key holder
      {AB(), "11", "4"},       // global context: the parameter alone
      {B("q"), "<null>", ""},  // no implementation
      {Marker(VirtualHolder_Value::HIGHEST), "<null>", ""},
  };
  for (const Case& c : cases) {
    keys.clear();
    Recno_Ref record = Build(key, c.head, Nat(*n, 4));
    EXPECT_EQ(Show(rt.Get(record)), c.value + "@1");
    std::vector<std::string> expected;
    if (c.value != "<null>") expected = {c.key};
    EXPECT_EQ(keys, expected) << c.value;
  }
  EXPECT_EQ(Show(rt.Get(Recno_Ref())), "<null>@1");
}

TEST_F(VirtualColumnTest, ACycleThroughItselfCostsThirtyTwoAndEndsShortcut) {
  // "R" declares n (naturals) and r (R itself); r is implemented by the
  // column itself.
  VirtualHolder& r = Make<VirtualHolder>("R");
  r.Inherit("n", Re<Holder>(*n));
  r.Inherit("r", Re<Holder>(r));
  Script sn;
  sn.cost = Cost(2);
  VirtualColumn& v = Virtual(r);
  v.Implement("n", Re<Column>(Fake(*n, sn, [](const Recno_Ref& k) { return k->GetNatural(); })));
  v.Implement("r", Re<Column>(v));
  ColumnRunTime& rt = Rt(v);
  Recursive::ActivateAll();
  auto& strategy = static_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-72>>&>(rt);
  EXPECT_EQ(rt.GetMaxCost().Value(), 32u);
  Preparable::PrepareAll();
  EXPECT_TRUE(strategy.evaluator.evaluator.prepared);
  EXPECT_TRUE(strategy.evaluator.evaluator.shortcut);
  EXPECT_EQ(strategy.evaluator.evaluator.GetMaxCost().Value(), 32u);
  // Nested values unwrap through the same column; flags end at the cycle.
  Recno_Ref inner = H(r).CreateVirtual(0, Nat(*n, 6));
  EXPECT_EQ(Show(rt.Get(H(r).CreateVirtual(1, H(r).CreateVirtual(1, inner)))), "6@1");
  rt.FlagDependencies(0x4);
  EXPECT_EQ(sn.flagged, std::vector<uint32_t>{0x4});
}

TEST_F(VirtualColumnTest, CheapBranchesKeepTheirCostAfterPreparing) {
  Setup::SetByteCodeVersion(13);
  Script sa, sb;
  sa.cost = Cost(3);
  sb.cost = Cost(31);
  VirtualColumn& v = Virtual(*t);
  v.Implement("a", Re<Column>(Fake(*n, sa, [](const Recno_Ref&) { return 1; })));
  v.Implement("b", Re<Column>(Fake(*s, sb, [](const Recno_Ref&) { return 2; })));
  ColumnRunTime& rt = Start(v);
  auto& strategy = static_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-72>>&>(rt);
  EXPECT_EQ(rt.GetMaxCost().Value(), 31u);
  EXPECT_FALSE(strategy.evaluator.evaluator.shortcut);
  EXPECT_TRUE(strategy.evaluator.evaluator.prepared);
}

using VirtualColumnDeathTest = VirtualColumnTest;

TEST_F(VirtualColumnDeathTest, ReverseIsFatal) {
  Script sa;
  VirtualColumn& v = Virtual(*t);
  v.Implement("a", Re<Column>(Fake(*n, sa, [](const Recno_Ref&) { return 1; })));
  ColumnRunTime& rt = Start(v);
  bool after = false;
  EXPECT_DEATH(rt.Reverse(Nat(*n, 1), after), "Error #7vi10");
}

}  // namespace
