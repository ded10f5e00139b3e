// Virtual methods: dispatch on the record's descendant in both shapes for
// implemented, unimplemented, global-context, marker and null records, with
// the receiver each implementation got and its action and flags handed back
// unchanged; flags reaching each implementation once, a method implemented
// through itself, and an implementation named after no descendant.
#include "objects/virtuamt.h"

#include <gtest/gtest.h>

#include "kindfix.h"
#include "methfix.h"
#include "objects/virtuaba.h"
#include "objects/virtuaco.h"
#include "runtime/virtuamt.h"
#include "util/startup.h"
#include "virtuafix.h"

namespace {

using methodtest::FakeAction;
using methodtest::FakeMethod;

class VirtualMethodTest : public VariantTest<KindTest> {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
    MakeVariant(*n);
  }
  void TearDown() override {
    for (Method* m : methods)
      if (m->RunTimeCount()) delete m->RunTime().Get();
    for (Method* m : methods) delete m;
    methods.clear();
    KindTest::TearDown();
  }

  template <class M>
  M& OwnMethod(M* method) {
    methods.push_back(method);
    return *method;
  }
  FakeMethod& Impl(Holder& holder) {
    return OwnMethod(new FakeMethod("impl" + std::to_string(methods.size()), &holder));
  }
  VirtualMethod& Virtual(Holder& holder) { return OwnMethod(new VirtualMethod(Re<Holder>(holder), "vm")); }
  MethodRunTime_Base& Start(Method& m) {
    MethodRunTime_Base& rt = *m.RunTime().Get();
    Recursive::ActivateAll();
    return rt;
  }
  Recno_Ref N(Natural v) { return Nat(*n, v); }

  // The invocation's action name ("-" for none) and flags; the action is
  // destroyed.
  static std::string Call(MethodRunTime_Base& rt, const Recno_Ref& record) {
    MethodRunTime_Invoked got = rt.Invoke(record);
    std::string out = got.action ? static_cast<FakeAction*>(got.action)->name : "-";
    out += got.pending ? " pending" : "";
    out += got.remote ? " remote" : "";
    delete got.action;
    return out;
  }
  // The receivers a fake method got, as text; forgotten afterwards.
  static std::vector<std::string> Got(FakeMethod& m) {
    std::vector<std::string> out;
    for (const Recno_Ref& r : m.receivers) out.push_back(Text(r));
    m.receivers.clear();
    return out;
  }

  Holder* n = nullptr;
  std::vector<Method*> methods;
};

TEST_F(VirtualMethodTest, PlainShapeInvokesTheImplementationOnTheContext) {
  FakeMethod& fa = Impl(*n);
  FakeMethod& fb = Impl(*s);
  FakeMethod& second = Impl(*n);
  fa.pending = true;
  fb.action = false;
  fb.remote = true;
  VirtualMethod& v = Virtual(*t);
  v.Implement("a", Re<Method>(fa));
  v.Implement("b", Re<Method>(fb));
  v.Implement("a", Re<Method>(second));
  MethodRunTime_Base& rt = Start(v);
  struct Case {
    Recno_Ref record;
    std::string answer, a, b;
  } cases[] = {
      {A(5), "impl0 pending", "5", ""},
      {B("xyz"), "- remote", "", "xyz"},  // no action, the flag still passed back
      {AB(), "-", "", ""},                // no implementation
      {Marker(VirtualHolder_Value::LOWEST), "-", "", ""},
      {Marker(VirtualHolder_Value::HIGHEST), "-", "", ""},
      {Recno_Ref(), "-", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(rt, c.record), c.answer) << c.a << c.b;
    EXPECT_EQ(Got(fa), OneOrNone(c.a));
    EXPECT_EQ(Got(fb), OneOrNone(c.b));
  }
  EXPECT_TRUE(second.receivers.empty());  // the first implementation stays
  EXPECT_EQ(rt.HolderOf(), &H(*t));
  rt.FlagDependencies(0x1);
  rt.FlagDependencies(0x1);
  rt.FlagDependencies(0x2);
  EXPECT_EQ(fa.flagged, (std::vector<uint32_t>{0x1, 0x2}));
  EXPECT_EQ(fb.flagged, (std::vector<uint32_t>{0x1, 0x2}));
  EXPECT_TRUE(second.flagged.empty());
}

TEST_F(VirtualMethodTest, ParametrisedShapeBuildsThePairOrPassesTheParameter) {
  Holder& holder = Pair(*t, *n);
  Holder& apair = Pair(*n, *n);
  FakeMethod& fa = Impl(apair);
  FakeMethod& fab = Impl(*n);
  fa.remote = true;
  fab.pending = true;
  fab.remote = true;
  VirtualMethod& v = Virtual(holder);
  v.Implement("a", Re<Method>(fa));
  v.Implement("ab", Re<Method>(fab));
  MethodRunTime_Base& rt = Start(v);
  struct Case {
    Recno_Ref head;
    std::string answer, a, ab;
  } cases[] = {
      {A(3), "impl0 remote", "(3x4)", ""},      // built by the implementation's own holder
      {AB(), "impl1 pending remote", "", "4"},  // global context: the parameter alone
      {B("q"), "-", "", ""},                    // no implementation
      {Marker(VirtualHolder_Value::LOWEST), "-", "", ""},
      {Marker(VirtualHolder_Value::HIGHEST), "-", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(rt, Build(holder, c.head, N(4))), c.answer) << c.a << c.ab;
    EXPECT_EQ(Got(fa), OneOrNone(c.a));
    EXPECT_EQ(Got(fab), OneOrNone(c.ab));
  }
  EXPECT_EQ(Call(rt, Recno_Ref()), "-");
  EXPECT_TRUE(fa.receivers.empty() && fab.receivers.empty());
  EXPECT_EQ(rt.HolderOf(), &H(holder));
  rt.FlagDependencies(0x8);
  EXPECT_EQ(fa.flagged, std::vector<uint32_t>{0x8});
  EXPECT_EQ(fab.flagged, std::vector<uint32_t>{0x8});
}

TEST_F(VirtualMethodTest, AMethodImplementedThroughItselfUnwrapsAndFlagsOnce) {
  // "R" declares n (naturals) and r (R itself); r is implemented by the
  // method itself.
  VirtualHolder& r = Make<VirtualHolder>("R");
  r.Inherit("n", Re<Holder>(*n));
  r.Inherit("r", Re<Holder>(r));
  FakeMethod& fn = Impl(*n);
  VirtualMethod& v = Virtual(r);
  v.Implement("n", Re<Method>(fn));
  v.Implement("r", Re<Method>(v));
  MethodRunTime_Base& rt = Start(v);
  Recno_Ref inner = H(r).CreateVirtual(0, N(6));
  EXPECT_EQ(Call(rt, H(r).CreateVirtual(1, H(r).CreateVirtual(1, inner))), "impl0");
  EXPECT_EQ(Got(fn), std::vector<std::string>{"6"});
  rt.FlagDependencies(0x4);
  EXPECT_EQ(fn.flagged, std::vector<uint32_t>{0x4});
}

using VirtualMethodDeathTest = VirtualMethodTest;

TEST_F(VirtualMethodDeathTest, AnImplementationOfNoDescendantIsAMismatch) {
  FakeMethod& m = Impl(*n);
  VirtualMethod& v = Virtual(Pair(*t, *n));
  EXPECT_DEATH(v.Implement("c", Re<Method>(m)), "Error #6vi29");
  EXPECT_DEATH(v.Implement("A", Re<Method>(m)), "Error #6vi29");
  // Columns and bags name their descendants through the same holder.
  VirtualColumn column(Re<Holder>(*t), Re<Holder>(*n), false, "vc");
  EXPECT_DEATH(column.Implement("ba", Re<Column>()), "Error #6vi29");
  VirtualBag bag(Re<Holder>(*t), Re<Holder>(*n), false, "vb");
  EXPECT_DEATH(bag.Implement("", Re<Bag>()), "Error #6vi29");
}

}  // namespace
