// Virtual bags: dispatch on the group's descendant in both shapes, constant
// or not, for implemented, unimplemented, global-context, marker and null
// groups; empty and pending answers of an implementation; the dearest branch
// and the cost the simple strategy keeps, a cycle through the bag itself,
// flags reaching each implementation once, and the fatal changes.
#include "objects/virtuaba.h"

#include <gtest/gtest.h>

#include <functional>

#include "bagkindfix.h"
#include "runtime/virtuaba_e.h"
#include "util/startup.h"
#include "virtuafix.h"

namespace {

// A list bag under any group holder: the test maps each group to the
// natural whose list answers it, and every group asked is noted as text.
class KeyBag : public Bag {
 public:
  KeyBag(std::string name, Holder& key, Holder& element, ListPlan& plan, std::vector<std::string>& keys,
         std::function<Natural(const Recno_Ref&)> slot)
      : Bag(name), key(&key), element(&element), plan(&plan), keys(&keys), slot(std::move(slot)) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(key); }
  Re<Holder> Base() override { return Re<Holder>::Of(element); }
  void Run() override;

  Holder* key;
  Holder* element;
  ListPlan* plan;
  std::vector<std::string>* keys;
  std::function<Natural(const Recno_Ref&)> slot;
};

class KeyEvaluator {
 public:
  KeyBag& o;
  ListPlan& p;
  HolderRunTime_Base& element;
  const HolderRunTime_Base& key;

  explicit KeyEvaluator(KeyBag& o)
      : o(o), p(*o.plan), element(*o.element->RunTime()), key(*o.key->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& k, const Recno_Ref&) {
    p.finds++;
    o.keys->push_back(KindTest::Text(k));
    const std::vector<Natural>& set = p.sets[o.slot(k)];
    if (set.empty())
      return BagRunTime_Found(Recno_Level(Recno_Ref(), p.level),
                              p.emptycursor ? new ListCursor(p, element, set, 0) : nullptr);
    return BagRunTime_Found(Recno_Level(element.CreateNatural(set[0]), p.level),
                            new ListCursor(p, element, set, 0));
  }
  Cost GetMaxCost() {
    p.costs++;
    return p.cost;
  }
  void FlagDependencies(uint32_t flags) { p.flagged.push_back(flags); }
  const HolderRunTime_Base& TypeOf() { return element; }
  const HolderRunTime_Base& HolderOf() { return key; }
};

}  // namespace

// Test tags are one program-wide name space: each test file takes its own
// hundred (this file -16xx).
template <>
struct SecondaryBag_Params<-1601> {
  typedef KeyEvaluator Evaluator;
};

namespace {

void KeyBag::Run() { SecondaryBag<-1601>::Create(*this); }

class VirtualBagTest : public VariantTest<BagKindTest> {
 protected:
  void SetUp() override {
    BagKindTest::SetUp();
    MakeVariant(*n);
  }

  KeyBag& Impl(Holder& key, ListPlan& plan, std::function<Natural(const Recno_Ref&)> slot) {
    return OwnBag(new KeyBag("impl" + std::to_string(bags.size()), key, *n, plan, keys, std::move(slot)));
  }
  VirtualBag& Virtual(Holder& holder, bool constant = false) {
    return OwnBag(new VirtualBag(Re<Holder>(holder), Re<Holder>(*n), constant, "vb"));
  }
  BagRunTime& Start(Bag& bag) {
    BagRunTime& rt = Rb(bag);
    Recursive::ActivateAll();
    Preparable::PrepareAll();
    return rt;
  }

  // Find's first element and level, whether a cursor came with it, then the
  // steps through the cursor; the cursor is deleted.
  static std::string Look(BagRunTime_Base& bag, const Recno_Ref& group,
                          const Recno_Ref& start = Recno_Ref()) {
    BagRunTime_Found found = bag.Find(group, start);
    std::string out = Show(found.first.first) + "@" + std::to_string(found.first.second.Get());
    if (found.second) {
      EXPECT_NE(dynamic_cast<BagRunTime_RecnoRefToRecnoCursor<HolderRunTime_Base>*>(found.second), nullptr);
      out += " |" + Steps(*found.second);
    }
    delete found.second;
    return out;
  }

  std::vector<std::string> keys;
};

TEST_F(VirtualBagTest, PlainShapeAsksTheBranchOfTheDescendantWithTheContext) {
  for (bool constant : {false, true}) {
    SCOPED_TRACE(constant);
    keys.clear();
    ListPlan pa, pb, second;
    pa.sets[5] = {50, 51};
    pb.sets[3] = {7};
    pa.level = pb.level = Level(3);
    pa.cost = Cost(4);
    pb.cost = Cost(9);
    second.sets[5] = {99};
    VirtualBag& v = Virtual(*t, constant);
    v.Implement("a", Re<Bag>(Impl(*n, pa, [](const Recno_Ref& k) { return k->GetNatural(); })));
    v.Implement("b", Re<Bag>(Impl(*s, pb, [](const Recno_Ref& k) { return k->GetString().Length(); })));
    v.Implement("a", Re<Bag>(Impl(*n, second, [](const Recno_Ref& k) { return k->GetNatural(); })));
    BagRunTime& rt = Start(v);
    struct Case {
      Recno_Ref group;
      std::string answer, key;
    } cases[] = {
        {A(5), "50@3 | 51 -", "5"},
        {B("xyz"), "7@3 | -", "xyz"},
        {A(6), "-@3", "6"},  // an empty group of the implementation
        {AB(), "-@1", ""},   // no implementation
        {Marker(VirtualHolder_Value::LOWEST), "-@1", ""},
        {Marker(VirtualHolder_Value::HIGHEST), "-@1", ""},
        {Recno_Ref(), "-@1", ""},
    };
    for (const Case& c : cases) {
      keys.clear();
      EXPECT_EQ(Look(rt, c.group), c.answer) << c.key;
      EXPECT_EQ(keys, OneOrNone(c.key));
    }
    EXPECT_EQ(second.finds, 0);  // the first implementation stays
    // The simple strategy keeps the dearest branch's cost; a constant bag
    // costs nothing.
    EXPECT_EQ(rt.GetMaxCost().Value(), constant ? 0u : 9u);
    pb.cost = Cost(20);
    EXPECT_EQ(rt.GetMaxCost().Value(), constant ? 0u : 9u);
    // Constant or not, each bit reaches the implementations once.
    rt.FlagDependencies(0x1);
    rt.FlagDependencies(0x1);
    rt.FlagDependencies(0x2);
    EXPECT_EQ(pa.flagged, (std::vector<uint32_t>{0x1, 0x2}));
    EXPECT_EQ(pb.flagged, (std::vector<uint32_t>{0x1, 0x2}));
    EXPECT_TRUE(second.flagged.empty());
  }
}

TEST_F(VirtualBagTest, EmptyAndPendingAnswersKeepTheirLevelAndComeWithoutACursor) {
  ListPlan pa;
  pa.sets[2] = {20};
  pa.emptycursor = true;  // the implementation hands a cursor even when empty
  VirtualBag& v = Virtual(*t);
  v.Implement("a", Re<Bag>(Impl(*n, pa, [](const Recno_Ref& k) { return k->GetNatural(); })));
  BagRunTime& rt = Start(v);
  int live = ListCursor::live;
  for (int level : {1, 4, -1}) {
    pa.level = Level(level);
    EXPECT_EQ(Look(rt, A(9)), "-@" + std::to_string(level));
    EXPECT_EQ(ListCursor::live, live) << "the empty answer's cursor is freed";
  }
  // The start record reaches the implementation's cursor.
  pa.sets[2] = {20, 30, 40};
  pa.level = Level(1);
  BagRunTime_Found found = rt.Find(A(2), Recno_Ref());
  ASSERT_NE(found.second, nullptr);
  EXPECT_EQ(Show(found.second->StepNext(N(35)).first), "40");
  delete found.second;
  EXPECT_EQ(ListCursor::live, live) << "the wrapper frees the cursor it wraps";
}

TEST_F(VirtualBagTest, ParametrisedShapeBuildsThePairOrPassesTheParameter) {
  Holder& group = Pair(*t, *n);
  for (bool constant : {false, true}) {
    SCOPED_TRACE(constant);
    ListPlan pa, pab;
    pa.sets[304] = {1, 2};
    pab.sets[11] = {3};
    pa.cost = Cost(5);
    VirtualBag& v = Virtual(group, constant);
    v.Implement("a", Re<Bag>(Impl(*pair, pa, [](const Recno_Ref& k) {
                  return k->GetHead()->GetNatural() * 100 + k->GetTail()->GetNatural();
                })));
    v.Implement("ab", Re<Bag>(Impl(*n, pab, [](const Recno_Ref& k) { return k->GetNatural() + 7; })));
    BagRunTime& rt = Start(v);
    struct Case {
      Recno_Ref head;
      std::string answer, key;
    } cases[] = {
        {A(3), "1@1 | 2 -", "(3x4)"},  // built by the implementation's own group holder
        {AB(), "3@1 | -", "4"},        // global context: the parameter alone
        {B("q"), "-@1", ""},           // no implementation
        {Marker(VirtualHolder_Value::LOWEST), "-@1", ""},
        {Marker(VirtualHolder_Value::HIGHEST), "-@1", ""},
    };
    for (const Case& c : cases) {
      keys.clear();
      EXPECT_EQ(Look(rt, Build(group, c.head, N(4))), c.answer) << c.key;
      EXPECT_EQ(keys, OneOrNone(c.key)) << c.key;
    }
    keys.clear();
    EXPECT_EQ(Look(rt, Recno_Ref()), "-@1");
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(&rt.HolderOf(), &H(group));
    EXPECT_EQ(&rt.TypeOf(), &H(*n));
    EXPECT_EQ(rt.GetMaxCost().Value(), constant ? 0u : 5u);
    rt.FlagDependencies(0x10);
    EXPECT_EQ(pab.flagged, std::vector<uint32_t>{0x10});
  }
}

TEST_F(VirtualBagTest, ACycleThroughItselfCostsThirtyTwoAndEndsShortcut) {
  // "R" declares n (naturals) and r (R itself); r is implemented by the
  // bag itself.
  VirtualHolder& r = Make<VirtualHolder>("R");
  r.Inherit("n", Re<Holder>(*n));
  r.Inherit("r", Re<Holder>(r));
  ListPlan pn;
  pn.cost = Cost(2);
  pn.sets[6] = {60, 61};
  VirtualBag& v = Virtual(r);
  v.Implement("n", Re<Bag>(Impl(*n, pn, [](const Recno_Ref& k) { return k->GetNatural(); })));
  v.Implement("r", Re<Bag>(v));
  BagRunTime& rt = Rb(v);
  Recursive::ActivateAll();
  auto& strategy = static_cast<BagRunTime_Adaptor<SecondaryBag_Simple<-73>>&>(rt);
  Preparable::PrepareAll();
  EXPECT_EQ(rt.GetMaxCost().Value(), 32u);
  EXPECT_TRUE(strategy.evaluator.evaluator.prepared);
  EXPECT_TRUE(strategy.evaluator.evaluator.shortcut);
  EXPECT_EQ(strategy.evaluator.evaluator.GetMaxCost().Value(), 32u);
  // Nested groups unwrap through the same bag; flags end at the cycle.
  Recno_Ref inner = H(r).CreateVirtual(0, N(6));
  EXPECT_EQ(Look(rt, H(r).CreateVirtual(1, H(r).CreateVirtual(1, inner))), "60@1 | 61 -");
  rt.FlagDependencies(0x4);
  EXPECT_EQ(pn.flagged, std::vector<uint32_t>{0x4});
}

TEST_F(VirtualBagTest, CheapBranchesLeaveTheGuardClear) {
  ListPlan pa, pb;
  pa.cost = Cost(3);
  pb.cost = Cost(31);
  VirtualBag& v = Virtual(Pair(*t, *n));
  v.Implement("a", Re<Bag>(Impl(*pair, pa, [](const Recno_Ref&) { return 0; })));
  v.Implement("b", Re<Bag>(Impl(*s, pb, [](const Recno_Ref&) { return 0; })));
  BagRunTime& rt = Start(v);
  auto& strategy = static_cast<BagRunTime_Adaptor<SecondaryBag_Simple<-8>>&>(rt);
  EXPECT_EQ(rt.GetMaxCost().Value(), 31u);
  EXPECT_FALSE(strategy.evaluator.evaluator.shortcut);
  EXPECT_TRUE(strategy.evaluator.evaluator.prepared);
}

using VirtualBagDeathTest = VirtualBagTest;

TEST_F(VirtualBagDeathTest, InsertAndRemoveAreFatal) {
  for (bool parametrised : {false, true}) {
    ListPlan pa;
    VirtualBag& v = parametrised ? Virtual(Pair(*t, *n), true) : Virtual(*t);
    v.Implement("a", Re<Bag>(Impl(parametrised ? *pair : *n, pa, [](const Recno_Ref&) { return 0; })));
    BagRunTime& rt = Start(v);
    Recno_Ref group = parametrised ? Build(*v.holder, A(1), N(2)) : A(1);
    EXPECT_DEATH(rt.Insert(N(1), group), "Error #7ba104");
    EXPECT_DEATH(rt.Remove(N(1), group), "Error #7ba105");
    EXPECT_EQ(pa.inserts + pa.removes, 0);
  }
}

}  // namespace
