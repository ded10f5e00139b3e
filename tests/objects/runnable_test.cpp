// The run-time registry: lookup by context, registration, the handles, the
// object statics that own the installed run-times, and the not-built report.
#include "objects/runnable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/conholdr.h"
#include "objects/freeho.h"
#include "objects/gloholdr.h"
#include "objects/numberho.h"
#include "objects/stringho.h"
#include "objects/virtuaho.h"
#include "support/pools.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::KilledBySignal;

class TestRunTime;

// An object whose run-times may have any context.
class TestRunnable : public Runnable<TestRunTime> {
 public:
  using Runnable<TestRunTime>::Runnable;
  Object_Context FilterAccessible(const Object_Context& context) override {
    return keepcontext ? context : Object_Context();
  }
  void RunWithContext(const Object_Context& context) override;
  bool keepcontext = false;
  int made = 0;
};

int destroyed = 0;

class TestRunTime : public Runnable_RunTime<TestRunTime> {
 public:
  TestRunTime(Runnable<TestRunTime>& object, const Object_Context& context)
      : Runnable_RunTime<TestRunTime>(context, *this, "test", object) {}
  ~TestRunTime() override { destroyed++; }
};

void TestRunnable::RunWithContext(const Object_Context& context) {
  made++;
  new TestRunTime(*this, context);
}

class RunnableTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    destroyed = 0;
  }
};

TEST_F(RunnableTest, EqualContextsGiveTheSameRunTime) {
  TestRunnable a("a"), b("b"), c("c");
  c.keepcontext = true;
  Object_Context first{&a, &b}, second{&a, &b}, reversed{&b, &a};
  Re<TestRunTime> r1 = c.RunTime(first);
  Re<TestRunTime> r2 = c.RunTime(second);  // another vector, same objects
  EXPECT_TRUE(r1 == r2);
  EXPECT_EQ(c.made, 1);
  Re<TestRunTime> r3 = c.RunTime(reversed);
  EXPECT_FALSE(r1 == r3);
  Re<TestRunTime> empty = c.RunTime();
  EXPECT_FALSE(empty == r1);
  EXPECT_EQ(c.made, 3);
  EXPECT_EQ(c.RunTimeCount(), 3u);
  // Destroying the object leaves its run-times alive.
  TestRunTime* kept = r1.Get();
  {
    TestRunnable d("d");
    r1 = d.RunTime();
  }
  EXPECT_EQ(destroyed, 0);
  r1.Destroy();
  EXPECT_TRUE(r1.Empty());
  EXPECT_EQ(destroyed, 1);
  delete kept;
  r3.Destroy();
  empty.Destroy();
  EXPECT_EQ(destroyed, 4);
}

TEST_F(RunnableTest, ObjectsWithoutContextsAnswerTheEmptyContext) {
  TestRunnable a("a"), b("b");
  Re<TestRunTime> plain = b.RunTime();
  Object_Context context{&a};
  EXPECT_TRUE(b.RunTime(context) == plain);
  EXPECT_EQ(b.made, 1);
  plain.Destroy();
}

TEST_F(RunnableTest, RegistrationCountsInTheStatistics) {
  TestRunnable a("a"), b("b");
  b.keepcontext = true;
  Object_Context context{&a};
  // The counters are the process's: compare two reports.
  Object::ReportStatistics();
  Re<TestRunTime> r1 = b.RunTime(), r2 = b.RunTime(context), r3 = a.RunTime();
  Object::ReportStatistics();
  std::vector<std::string> lines = LoggedWarnings();
  ASSERT_EQ(lines.size(), 2u);
  unsigned before = 0, beforecontext = 0, after = 0, aftercontext = 0;
  const char* format = "Generated %u objects of with %u had non empty context";
  ASSERT_EQ(sscanf(lines[0].c_str(), format, &before, &beforecontext), 2);
  ASSERT_EQ(sscanf(lines[1].c_str(), format, &after, &aftercontext), 2);
  EXPECT_EQ(after - before, 3u);
  EXPECT_EQ(aftercontext - beforecontext, 1u);
  r1.Destroy(), r2.Destroy(), r3.Destroy();
}

using RunnableDeathTest = RunnableTest;

TEST_F(RunnableDeathTest, RegistryRefusals) {
  TestRunnable a("a");
  Object_Context context{&a};
  EXPECT_EXIT(
      {
        new TestRunTime(a, context);
        new TestRunTime(a, Object_Context{&a});
      },
      KilledBySignal(SIGABRT), "Error #7ru38");
  EXPECT_EXIT(a.Runnable<TestRunTime>::Run(), KilledBySignal(SIGABRT), "Error #7ru28");
  EXPECT_EXIT(a.Runnable<TestRunTime>::RunWithContext(context), KilledBySignal(SIGABRT), "Error #7ru31");
}

// A run-time whose destruction installs another one, as a run-time that
// owns a helper may do.
class ChainRunTime : public Re_ferencable {
 public:
  explicit ChainRunTime(int more) : more(more) {}
  ~ChainRunTime() override {
    destroyed++;
    if (more > 0) Object::InstallRunTime(*new ChainRunTime(more - 1));
  }
  int more;
};

TEST_F(RunnableTest, ObjectPhasesAndTheRunTimeList) {
  EXPECT_TRUE(Object::UnderConstruction());
  EXPECT_FALSE(Object::Ready());
  Object::DestroyRunTimes();  // no list yet: nothing happens
  Object::StopConstruction();
  EXPECT_TRUE(Object::Ready());
  Object::InstallRunTime(*new ChainRunTime(2));
  Object::InstallRunTime(*new ChainRunTime(0));
  EXPECT_EQ(Object::InstalledRunTimes(), 2u);
  Object::StartDestruction();
  EXPECT_FALSE(Object::Ready());
  EXPECT_TRUE(Object::UnderDestruction());
  Object::Stop();
  // The list is read again after every deletion: the two run-times the
  // first one leaves behind are deleted too.
  Object::DestroyRunTimes();
  EXPECT_EQ(destroyed, 4);
  EXPECT_EQ(Object::InstalledRunTimes(), 0u);
  Object::StopDestruction();
  EXPECT_TRUE(Object::UnderConstruction());
  EXPECT_FALSE(Object::UnderDestruction());
  // An empty list is released and leaves no list behind.
  Object::StopConstruction();
  Object::DestroyRunTimes();
  EXPECT_EQ(Object::InstalledRunTimes(), 0u);
  Object::StopDestruction();
}

}  // namespace
