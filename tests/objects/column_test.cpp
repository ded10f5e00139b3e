// Column defaults and contexts: which shared sub-columns a column reaches,
// the part of a context that matters to it, and the three ways its run-time
// for a context is made.
#include "objects/column.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "objects/conholdr.h"
#include "objects/gloholdr.h"
#include "objects/holder.h"
#include "runtime/shareabl.h"
#include "support/objkinds.h"
#include "support/pools.h"
#include "util/setup.h"

namespace {

using testing::ElementsAre;
using testing::KilledBySignal;

// Records what the last hook call received. Both hooks bump calls, so a test can count how often
// RunWithContext handed the column to the shareable machinery.
struct Made {
  Column* column = nullptr;
  Object_Context context;
  // Starts at -2, so a position of 0 or 1 seen by a test can only have come from SimpleRunTime.
  int position = -2;
  // Starts true, so a later check for false proves CreateWithContext was reached with that flag.
  bool usesimple = true;
  int calls = 0;
};
// A global, since the hooks are plain functions with no place for a pointer to the test; SetUp
// resets it for each test.
Made made;

// Installed in place of Shareable::MakeShared: it stores its arguments and counts the call,
// building nothing.
void CreateWithContext(Column& column, const Object_Context& context, bool usesimple) {
  made.column = &column;
  made.context = context;
  made.usesimple = usesimple;
  made.calls++;
}

// Installed in place of Shareable::MakeSimple; position is where the column sits in the context,
// counted from the end.
void SimpleRunTime(Column& column, const Object_Context& context, int position) {
  made.column = &column;
  made.context = context;
  made.position = position;
  made.calls++;
}

class ColumnTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Reset before the hooks go in, so no count leaks from an earlier test.
    made = Made();
    Shareable::Start();
    Shareable::InstallHooks(CreateWithContext, SimpleRunTime);
    // At version 12 a column that misses a common column takes the shared road; tests raise it to
    // 13 to reach the kind's own run-time.
    Setup::SetByteCodeVersion(12);
  }
  void TearDown() override {
    Shareable::Stop();
    // Puts back the library's makers after Stop, so later tests in this process do not hit the
    // recording hooks.
    Shareable::InstallHooks(Shareable::MakeShared, Shareable::MakeSimple);
    FrameTest::TearDown();
  }
  // Each column lives in a unique_ptr, so pointers handed out stay valid when the vector grows;
  // both holders are natural.
  TestColumn* Make(const std::string& name) {
    columns.push_back(std::make_unique<TestColumn>(name, &natural, &natural));
    return columns.back().get();
  }
  GlobalHolder global;
  ConstantHolder natural;
  std::vector<std::unique_ptr<TestColumn>> columns;
};

TEST_F(ColumnTest, DefaultsFollowTheHolder) {
  // The first holder argument decides Unique, Sorted and Reversible; the second is what Base
  // returns.
  TestColumn onglobal("g", &global, &natural), onnatural("n", &natural, &global);
  EXPECT_TRUE(onglobal.Unique() && onglobal.Sorted() && onglobal.Reversible());
  EXPECT_FALSE(onnatural.Unique() || onnatural.Sorted() || onnatural.Reversible());
  EXPECT_TRUE(onnatural.Base() == Re<Holder>(global));
  EXPECT_FALSE(onnatural.Changable() || onnatural.NotNull() || onnatural.IsVirtual() ||
               onnatural.IsForward() || onnatural.IsImported() || onnatural.IsTail() || onnatural.IsNull() ||
               onnatural.IsLess());
  EXPECT_TRUE(onnatural.StringConstant().empty());
  EXPECT_EQ(onnatural.NaturalConstant(), 0u);
  // Qualified so that Column's own default runs rather than any TestColumn override.
  EXPECT_TRUE(onnatural.Column::Common().empty());
  EXPECT_EQ(onnatural.ToConditional(), nullptr);
  EXPECT_EQ(onnatural.ToSelect(), nullptr);
  EXPECT_EQ(onnatural.ToDereference(), nullptr);
  EXPECT_EQ(onnatural.ToEqual(), nullptr);
  // Through an Object reference only the column downcast answers.
  Object& object = onnatural;
  EXPECT_EQ(object.ToColumn(), &onnatural);
  EXPECT_EQ(object.ToHolder(), nullptr);
  EXPECT_EQ(object.ToBag(), nullptr);
  EXPECT_EQ(object.ToMethod(), nullptr);
}

TEST_F(ColumnTest, FilterAccessibleKeepsTheSuffixOfReachableCommonColumns) {
  TestColumn* top = Make("top");
  TestColumn* s1 = Make("s1");
  TestColumn* s2 = Make("s2");
  TestColumn* unreached = Make("u");
  TestColumn* plain = Make("plain");
  top->uses = {s1, plain};
  plain->uses = {s2};
  // s1 is reached from top directly and s2 through plain; u is common but reached by nothing.
  Shareable::AllCommon() = {s1, s2, unreached};
  // Not a column, so it never matters to top and ends a walk at once.
  TestBag bag("bag", &natural, &natural);

  EXPECT_TRUE(top->FilterAccessible(Object_Context()).empty());
  // Walking from the end, bag comes first and stops the walk before s1 is seen.
  EXPECT_TRUE(top->FilterAccessible(Object_Context{s1, &bag}).empty());
  EXPECT_THAT(top->FilterAccessible(Object_Context{s2, s1}), ElementsAre(s2, s1));
  EXPECT_THAT(top->FilterAccessible(Object_Context{s1, s2}), ElementsAre(s1, s2));
  // The walk stops at the first element that does not matter.
  EXPECT_THAT(top->FilterAccessible(Object_Context{s1, unreached, s2}), ElementsAre(s2));
  // s1 is kept; then plain, reached but not common, stops the walk before s2.
  EXPECT_THAT(top->FilterAccessible(Object_Context{s2, plain, s1}), ElementsAre(s1));
  // The cache is made once: a later registration changes nothing.
  Shareable::AllCommon().insert(plain);
  // Had the cache been rebuilt, plain would matter and the answer would be s2, plain, s1.
  EXPECT_THAT(top->FilterAccessible(Object_Context{s2, plain, s1}), ElementsAre(s1));
}

TEST_F(ColumnTest, ContextPositionsAndTheInnermostMissingCommonColumn) {
  TestColumn* top = Make("top");
  TestColumn* outer = Make("outer");
  TestColumn* inner = Make("inner");
  TestColumn* other = Make("other");
  // An empty context holds no column, so the answer is -1.
  EXPECT_EQ(top->InContextPos(Object_Context{}), -1);
  // Positions count from the end: top is last, so it is at 0.
  EXPECT_EQ(top->InContextPos(Object_Context{outer, top}), 0);
  // Present twice: the occurrence nearest the start, counted from the end.
  EXPECT_EQ(top->InContextPos(Object_Context{top, outer, top, inner}), 3);

  // top has no common columns yet, so nothing can be missing.
  EXPECT_EQ(top->CommonForContext(Object_Context{}), nullptr);  // no common columns
  outer->uses = {inner};
  top->common = {outer, inner, other};
  // outer reaches inner, which is missing too: inner comes first.
  EXPECT_EQ(top->CommonForContext(Object_Context{}), inner);
  // inner is present and outer is not, and outer reaches only inner, so outer comes next.
  EXPECT_EQ(top->CommonForContext(Object_Context{inner}), outer);
  // outer and what it reaches are both present, so the walk moves on to other.
  EXPECT_EQ(top->CommonForContext(Object_Context{inner, outer}), other);
  EXPECT_EQ(top->CommonForContext(Object_Context{other, inner, outer}), nullptr);
  // The context followed by what CommonForContext gives for it, here outer.
  EXPECT_THAT(top->AppendedContext(Object_Context{inner}), ElementsAre(inner, outer));
}

TEST_F(ColumnTest, RunWithContextTakesOneOfThreeRoads) {
  TestColumn* top = Make("top");
  TestColumn* shared = Make("shared");
  // shared is top's one common column; only the last call below puts top in its context.
  top->common = {shared};
  // Not in the context, a common column missing, version 12: the shared
  // sub-column is evaluated once for the rest.
  top->RunWithContext(Object_Context{});
  EXPECT_EQ(made.calls, 1);
  EXPECT_EQ(made.column, top);
  // The shared road passes false for usesimple and leaves the column's own run count untouched.
  EXPECT_FALSE(made.usesimple);
  EXPECT_EQ(top->runs, 0);
  // Version 13: the kind's own run-time.
  Setup::SetByteCodeVersion(13);
  top->RunWithContext(Object_Context{});
  // No hook was called: the count stays at 1.
  EXPECT_EQ(made.calls, 1);
  EXPECT_EQ(top->runs, 1);
  // In the context: its value comes from the enclosing evaluation.
  top->RunWithContext(Object_Context{top, shared});
  EXPECT_EQ(made.calls, 2);
  // In the context top, shared, counted from the end shared is at 0 and top at 1.
  EXPECT_EQ(made.position, 1);
  EXPECT_THAT(made.context, ElementsAre(top, shared));
}

using ColumnDeathTest = ColumnTest;

TEST_F(ColumnDeathTest, ContextsAKindDoesNotSupport) {
  TestColumn* top = Make("top");
  TestColumn* other = Make("other");
  Setup::SetByteCodeVersion(13);
  // other is neither top nor a common column of top, which has none; at version 13 such a context
  // aborts.
  EXPECT_EXIT(top->RunWithContext(Object_Context{other}), KilledBySignal(SIGABRT), "Error #7co170");
  // The run-time makers of the column evaluation are reported as not built
  // until they are installed.
  Shareable::InstallHooks(nullptr, nullptr);
  // top is in the context, so this is the simple road, and its maker is now null.
  EXPECT_EXIT(top->RunWithContext(Object_Context{top}), KilledBySignal(SIGABRT), "Error #6ru50");
}

TEST_F(ColumnTest, AccessibilityClosuresStopAtColumnsSeenBefore) {
  TestColumn* a = Make("a");
  TestColumn* b = Make("b");
  TestColumn* c = Make("c");
  a->uses = {b};
  b->uses = {c, a};  // a cycle
  Column_Set reached;
  // Each column is added once and not walked again, so the cycle back to a ends the walk.
  a->DirectlyAccessible(reached);
  EXPECT_EQ(reached, (Column_Set{a, b, c}));
  Column_Set result;
  // From b the walk reaches b, c and a; only those in the given set, here b alone, go into result.
  b->IntersectAccessible(Column_Set{b}, result);
  EXPECT_EQ(result, (Column_Set{b}));
}

TEST_F(ColumnTest, BagAndMethodDefaults) {
  // As with columns, the key holder decides Unique, and Base2 gives the element holder.
  TestBag onglobal("g", &global, &natural), onnatural("n", &natural, &global);
  EXPECT_TRUE(onglobal.Unique());
  EXPECT_FALSE(onnatural.Unique());
  EXPECT_TRUE(onnatural.Base2() == Re<Holder>(global));
  EXPECT_FALSE(onnatural.SingleHead() || onnatural.IsVirtual() || onnatural.IsForward() ||
               onnatural.IsImported() || onnatural.Changable() || onnatural.Static());
  EXPECT_EQ(onnatural.ToNest(), nullptr);
  EXPECT_EQ(static_cast<Object&>(onnatural).ToBag(), &onnatural);
  // A method has one holder, which Base returns.
  TestMethod method("m", &natural);
  EXPECT_TRUE(method.Base() == Re<Holder>(natural));
  EXPECT_FALSE(method.IsVirtual() || method.IsForward());
  EXPECT_EQ(static_cast<Object&>(method).ToMethod(), &method);
}

}  // namespace
