// Column run-times: registration under column and context, the adaptor's
// marking rule and refusals, the changeable adaptor, and the factories'
// choice of strategy, context, enrolment and cost.
#include <gtest/gtest.h>

#include <optional>

#include "colfix.h"
#include "runtime/nulcolum_e.h"
#include "runtime/shareabl.h"
#include "util/setup.h"

namespace {

// SecondaryColumn_Params<-1001> in colfix.h binds this tag to ScriptEvaluator.
constexpr int TAG = -1001;

using StaticRT = ColumnRunTime_Adaptor<SecondaryColumn_Static<TAG>>;
using SimpleRT = ColumnRunTime_Adaptor<SecondaryColumn_Simple<TAG>>;
using ComplexRT = ColumnRunTime_Adaptor<SecondaryColumn_Complex<TAG>>;
using StoredRT = ColumnRunTime_Adaptor<SecondaryColumn_Stored<TAG>>;

// The fixture saves the byte code version and restores it on teardown. It deletes every run-time
// passed to Keep and removes every common column that ContextFor registered.
class ColumnRtTest : public ColumnTest {
 protected:
  void SetUp() override {
    ColumnTest::SetUp();
    version = Setup::GetByteCodeVersion();
  }
  // Run-times are deleted before ColumnTest::TearDown shuts the store down, while what they refer
  // to still exists.
  void TearDown() override {
    for (ColumnRunTime* r : made) delete r;
    for (Column* c : added) Shareable::AllCommon().erase(c);
    Setup::SetByteCodeVersion(version);
    ColumnTest::TearDown();
  }
  // Keep returns the same reference, so a factory call and its cleanup fit in one expression.
  ColumnRunTime& Keep(ColumnRunTime& r) {
    made.push_back(&r);
    return r;
  }
  // A context of one common sub-column that column reaches, so that lookups
  // keep it.
  Object_Context ContextFor(ScriptColumn& column, ScriptColumn& common) {
    // Putting the column both in AllCommon and in column.uses is what lets the lookup keep it.
    // Recording it in added removes it again in TearDown.
    Shareable::AllCommon().insert(&common);
    added.push_back(&common);
    column.uses.push_back(&common);
    return Object_Context{&common};
  }

  Script s;
  ScriptColumn column{"12", false, false, &s};
  std::vector<ColumnRunTime*> made;
  std::vector<Column*> added;
  int32_t version = 0;
};

// The evaluator sees a call only when none of its bits has been seen before, and 0 never passes.
// For example, 0x1 passes and sets flags to 0x1. Then 0x3 overlaps 0x1, so it is dropped and flags
// stays 0x1.
TEST_F(ColumnRtTest, AdaptorMarksOncePerBitAndNeverForNoBits) {
  s.cost = Cost(3);
  auto& rt = static_cast<SimpleRT&>(Keep(SecondaryColumn<TAG>::CreateWithContext(column, {}, true)));
  ColumnRunTime_Base& base = rt;
  base.FlagDependencies(0);
  base.FlagDependencies(0x1);
  base.FlagDependencies(0x3);  // 0x2 is new, but 0x1 was seen: nothing passes
  base.FlagDependencies(0);
  EXPECT_EQ(rt.flags, 0x1u);
  EXPECT_EQ(s.flagged, std::vector<uint32_t>{0x1});
}

// Under version 13 a plain create gives the simple strategy (see the factory table). Level -3 must
// come back unchanged through both calls.
TEST_F(ColumnRtTest, GetIsGet2WithoutSharedValues) {
  Setup::SetByteCodeVersion(13);
  ColumnRunTime_Base& base = Keep(SecondaryColumn<TAG>::Create(column));
  s.level = Level(-3);
  Recno_Level a = base.Get(N(4));
  EXPECT_EQ(s.lastshared, nullptr);
  Recno_Level b = base.Get2(N(4), nullptr);
  EXPECT_EQ(Nat(a.first), Nat(b.first));
  EXPECT_EQ(a.second.Get(), -3);
  EXPECT_EQ(b.second.Get(), -3);
}

// An evaluator that reads its own column in the same context.
class SelfEvaluator : public ScriptEvaluator {
 public:
  // Filled in by a lookup of the evaluator's own column while its run-time is still being built.
  ColumnRunTime* self;
  explicit SelfEvaluator(ScriptColumn& o) : ScriptEvaluator(o), self(o.RunTime().Get()) {}
  SelfEvaluator(ScriptColumn& o, const Object_Context& c) : ScriptEvaluator(o), self(o.RunTime(c).Get()) {}
};

}  // namespace

// Tag -1002 builds columns whose evaluator is SelfEvaluator.
template <>
struct SecondaryColumn_Params<-1002> {
  typedef SelfEvaluator Evaluator;
};

namespace {

TEST_F(ColumnRtTest, EvaluatorLookingUpItsOwnColumnGetsTheRunTimeBeingBuilt) {
  // The run hook makes the run-time when RunTime() is first asked. Under version 12 a non-static
  // create is complex, so the cast below must succeed. A count of 1 shows the lookup inside the
  // constructor did not register a second run-time.
  column.run = [&](ScriptColumn& c) { Keep(SecondaryColumn<-1002>::Create(c)); };
  Setup::SetByteCodeVersion(12);
  ColumnRunTime* rt = column.RunTime().Get();
  auto* adaptor = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<-1002>>*>(rt);
  ASSERT_NE(adaptor, nullptr);
  EXPECT_EQ(adaptor->evaluator.evaluator.self, rt);
  EXPECT_EQ(column.RunTimeCount(), 1u);
}

// The changeable adaptor's evaluator.
struct ChangeEvaluator {
  // These counters are static and not reset by the fixture, so the expected counts of 1 hold only
  // while this test alone drives ChangeEvaluator.
  static inline int applied = 0, versioned = 0;
  explicit ChangeEvaluator(ScriptColumn&) {}
  Recno_Level Get(const Recno_Ref& record) { return Recno_Level(record, Level(2)); }
  // Writes 77 into version and reports success, so the test can see the adaptor pass both outward.
  bool Apply(const Recno_Ref&, Natural& version, Change&) {
    applied++;
    version = 77;
    return true;
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  void FlagVersioned() { versioned++; }
  const HolderRunTime_Base& TypeOf() { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() { return ScriptHolder(); }
};

// ChangeEvaluator has no FlagDependencies or GetMaxCost. The cost of 1 and the accepted flag call
// therefore come from the changeable adaptor itself.
TEST_F(ColumnRtTest, ChangeableAdaptorAppliesCostsOneAndIgnoresMarking) {
  auto* rt = new ColumnRunTime_ChangableAdaptor<ChangeEvaluator>(column);
  Keep(*rt);
  ColumnRunTime_Base& base = *rt;
  EXPECT_EQ(base.GetMaxCost().Value(), 1u);
  base.FlagDependencies(0x7);
  Natural v = 0;
  Change change(Change::COPY);
  EXPECT_TRUE(base.Apply(N(1), v, change));
  EXPECT_EQ(v, 77u);
  base.FlagVersioned();
  EXPECT_EQ(ChangeEvaluator::applied, 1);
  EXPECT_EQ(ChangeEvaluator::versioned, 1);
  EXPECT_EQ(base.Get(N(9)).second.Get(), 2);
  EXPECT_EQ(&base.TypeOf(), &ScriptHolder());
}

// One row of the factory table.
struct Row {
  // Selects which factory the row calls. Strategy names the adaptor type expected back.
  const char* member;  // "static", "create", "context", "stored"
  bool isstatic;
  bool almost;
  int version;
  bool withcontext;
  bool usesimple;
  const char* strategy;  // "static", "simple", "complex", "stored"
  // Registeredincontext says whether the run-time is found under the row's context or under the
  // empty one. Almostasked says whether the factory read the column's almost-static flag.
  bool registeredincontext;
  bool almostasked;
};

// Unknown types give "?", which never matches a row, so the STREQ fails.
const char* StrategyOf(ColumnRunTime* rt) {
  if (dynamic_cast<StaticRT*>(rt)) return "static";
  if (dynamic_cast<SimpleRT*>(rt)) return "simple";
  if (dynamic_cast<ComplexRT*>(rt)) return "complex";
  if (dynamic_cast<StoredRT*>(rt)) return "stored";
  return "?";
}

// Create splits as follows. A static column is static. A non-static column is simple at version
// 13. At version 12 it is simple if almost static, else complex; at 11 and below it is complex.
// With an empty context, CreateWithContext gives complex unless usesimple applies. A static column
// gives static even with a context.
TEST_F(ColumnRtTest, FactoriesChooseStrategyContextEnrolmentAndCost) {
  const Row rows[] = {
      {"static", true, false, 12, false, false, "static", false, false},
      {"static", true, true, 13, false, false, "static", false, false},
      {"create", true, true, 12, false, false, "static", false, false},
      {"create", true, false, 13, false, false, "static", false, false},
      {"create", false, false, 13, false, false, "simple", false, false},
      {"create", false, true, 12, false, false, "simple", false, true},
      {"create", false, false, 12, false, false, "complex", false, true},
      {"create", false, false, 11, false, false, "complex", false, true},
      {"create", false, false, 10, false, false, "complex", false, true},
      {"create", false, false, 8, false, false, "complex", false, true},
      {"context", false, false, 13, true, false, "simple", true, false},
      {"context", false, true, 8, true, false, "simple", true, false},
      {"context", false, false, 13, false, false, "complex", false, false},
      {"context", false, true, 12, false, false, "complex", false, false},
      {"context", false, false, 12, true, true, "simple", true, true},
      {"context", false, false, 12, false, true, "complex", false, true},
      {"context", false, true, 12, false, true, "simple", false, true},
      {"context", false, false, 13, false, true, "simple", false, false},
      {"context", false, true, 11, true, true, "simple", true, true},
      {"context", true, false, 12, true, true, "static", true, false},
      {"context", true, false, 13, true, false, "static", true, false},
      {"stored", true, true, 12, false, false, "stored", false, false},
      {"stored", false, false, 13, false, false, "stored", false, false},
  };
  // n is incremented inside the trace message first, so the first row's columns are named "c1" and
  // "k1".
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << n++ << " " << row.member << " v" << row.version);
    Script script;
    script.cost = Cost(5);
    ScriptColumn c("c" + std::to_string(n), row.isstatic, row.almost, &script);
    ScriptColumn k("k" + std::to_string(n), false, false, &script);
    Object_Context context;
    // Rows without withcontext keep the empty context, and then the run-time is registered under
    // it.
    if (row.withcontext) context = ContextFor(c, k);
    Setup::SetByteCodeVersion(row.version);
    std::string member = row.member;
    ColumnRunTime* rt = nullptr;
    if (member == "static") rt = &SecondaryColumn<TAG>::CreateStatic(c);
    if (member == "create") rt = &SecondaryColumn<TAG>::Create(c);
    if (member == "context") rt = &SecondaryColumn<TAG>::CreateWithContext(c, context, row.usesimple);
    if (member == "stored") rt = &SecondaryColumn<TAG>::CreateStored(c);
    // Pop_back and delete at the end of each row remove the run-time before c and k go out of
    // scope, and keep TearDown from deleting it a second time.
    Keep(*rt);
    EXPECT_STREQ(StrategyOf(rt), row.strategy);
    EXPECT_EQ(c.almostasked > 0, row.almostasked);
    EXPECT_EQ(c.RunTimeCount(), 1u);
    Object_Context registered = row.registeredincontext ? context : Object_Context();
    EXPECT_EQ(c.RunTime(registered).Get(), rt);
    // Enrolment: simple and complex strategies wait, unprepared and of unknown
    // cost, for the preparation pass.
    std::optional<SecondaryColumn_MaxCost> cost;
    // Before the preparation pass the cost is unprepared and Unknown, and the script's cost was
    // never asked.
    if (auto* simple = dynamic_cast<SimpleRT*>(rt)) cost = simple->evaluator.cost;
    if (auto* complex = dynamic_cast<ComplexRT*>(rt)) cost = complex->evaluator.cost;
    if (cost) {
      EXPECT_FALSE(cost->prepared);
      EXPECT_EQ(cost->maxcost.Value(), Cost::Unknown);
      EXPECT_EQ(script.costs, 0);
    }
    // The pass asks the script, so the simple and complex costs become its 5.
    Preparable::PrepareAll();
    if (auto* simple = dynamic_cast<SimpleRT*>(rt)) cost = simple->evaluator.cost;
    if (auto* complex = dynamic_cast<ComplexRT*>(rt)) cost = complex->evaluator.cost;
    if (cost) {
      EXPECT_TRUE(cost->prepared);
      EXPECT_EQ(cost->maxcost.Value(), 5u);
    }
    // A static run-time costs 0 and a stored one 1, while simple and complex report the prepared
    // 5.
    uint32_t expectedcost = std::string(row.strategy) == "static"   ? 0
                            : std::string(row.strategy) == "stored" ? 1
                                                                    : 5;
    EXPECT_EQ(rt->GetMaxCost().Value(), expectedcost);
    made.pop_back();
    delete rt;
    Shareable::AllCommon().erase(&k);
  }
}

// The first pass runs with no run-time yet. The column made after the second pass is never
// visited, so its GetMaxCost must ask the script then and return 40.
TEST_F(ColumnRtTest, StrategyMadeAfterThePreparationPassComputesItsCostOnFirstUse) {
  Preparable::PrepareAll();
  s.cost = Cost(40);
  Setup::SetByteCodeVersion(12);
  auto& rt = static_cast<ComplexRT&>(Keep(SecondaryColumn<TAG>::Create(column)));
  Preparable::PrepareAll();  // a new registry: this pass does visit it
  EXPECT_TRUE(rt.evaluator.Prepared());
  ScriptColumn late("late", false, false, &s);
  auto& lateRt = static_cast<ComplexRT&>(Keep(SecondaryColumn<TAG>::Create(late)));
  EXPECT_EQ(lateRt.GetMaxCost().Value(), 40u);
  s.work = 40;
  // Per the inline comment, work 40 sends the read through the cache, and it answers at level 2.
  EXPECT_EQ(lateRt.Get(N(1)).second.Get(), 2);  // through the cache
}

}  // namespace

namespace {

// Tags -54 and -67 both select the null-column evaluator, the latter for the forward column.
TEST_F(ColumnRtTest, NullColumnIsNullAtLevelOneCostsNothingAndReversesToNothing) {
  column.isstatic = true;
  ColumnRunTime& rt = Keep(SecondaryColumn<-54>::CreateStatic(column));
  EXPECT_TRUE(rt.GetStatic2(N(3), nullptr).IsNull());
  Recno_Level r = rt.Get(N(3));
  EXPECT_TRUE(r.first.IsNull());
  EXPECT_EQ(r.second.Get(), 1);
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  bool after = false;
  EXPECT_TRUE(rt.Reverse(N(3), after).IsNull());
  EXPECT_TRUE(after);
  // The forward column never implemented uses the same evaluator.
  ScriptColumn forward("f", true, false, &s);
  // Keep returns the stored reference, so Get runs on the run-time that TearDown deletes.
  EXPECT_TRUE(Keep(SecondaryColumn<-67>::CreateStatic(forward)).Get(N(1)).first.IsNull());
}

}  // namespace
