// Value columns on the test clock: one native call per record until a
// refresh or a commit, readers recalculated when the period passes, when a
// wake-up class is forced or when every startable restarts, and never for a
// class nothing forces. Periods come from the system tables by name.
#include "runtime/valueco.h"

#include <gtest/gtest.h>

#include "colfix.h"
#include "objects/loadperi.h"
#include "support/warnlog.h"
#include "util/alarm.h"
#include "util/startup.h"

namespace {

// A value column whose native counts its calls and answers what it is told.
class CountingColumn : public ValueColumn {
 public:
  CountingColumn(const char* name, int32_t period) : ValueColumn(ScriptHolder(), name, period) {}

  Recno_Ref CalculateValue(const Recno_Ref&) override {
    calls++;
    return value ? N(value) : Recno_Ref();
  }

  Natural value = 7;
  int calls = 0;
};

// A derived result that reads one record of a value column.
class Reader : public Depend {
 public:
  Reader(ValueColumn& column, Natural record) : column(column), record(N(record)) {}

  void Compute() {
    Mark mark = ActiveStep();
    Read();
    PutSecondary(Instance{1, this}, mark, 2, 0);
  }
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    Read();
    return false;
  }

  ValueColumn& column;
  Recno_Ref record;
  int computations = 0;
  Natural seen = 0;

 private:
  void Read() {
    computations++;
    seen = Nat(column.GetValue(record));
  }
};

class ValueColumnTest : public ColumnTest {
 protected:
  void SetUp() override {
    ColumnTest::SetUp();
    // The clock's last tick is process-wide: every test starts on seconds
    // no other test has ticked.
    static uint64_t base = 7000000000;
    base += 100000000;
    clock.SetMs(base);
    Alarm::Stop();
  }
  void TearDown() override {
    Alarm::Stop();
    ColumnTest::TearDown();
  }

  // One clock tick a given number of milliseconds on, then recalculation.
  void Tick(uint64_t ms) {
    clock.Advance(ms);
    Alarm::Step();
    RecalculateAll();
  }
  // A forced class wakes in the tick after the force.
  void Force(int32_t classes) {
    Alarm::Force(classes);
    Alarm::Step();
    RecalculateAll();
  }
};

TEST_F(ValueColumnTest, TwoReadsCallTheNativeOnceAndNullIsCachedToo) {
  CountingColumn column("c", 0);
  EXPECT_EQ(Nat(column.GetValue(N(1))), 7u);
  EXPECT_EQ(Nat(column.GetValue(N(1))), 7u);
  EXPECT_EQ(column.calls, 1);
  EXPECT_EQ(Nat(column.GetValue(N(2))), 7u);
  EXPECT_EQ(column.calls, 2);
  EXPECT_EQ(column.segments.Size(), 2u);

  CountingColumn none("n", 0);
  none.value = 0;
  EXPECT_FALSE(none.GetValue(N(1)));
  EXPECT_FALSE(none.GetValue(N(1)));
  EXPECT_EQ(none.calls, 1);
}

TEST_F(ValueColumnTest, ACacheHitMakesTheReaderAReaderOfTheSegment) {
  CountingColumn column("c", 0);
  column.GetValue(N(1));  // cached before the reader comes
  Reader reader(column, 1);
  reader.Compute();
  EXPECT_EQ(column.calls, 1);
  column.value = 8;
  Startable::StartAll();
  RecalculateAll();
  EXPECT_EQ(reader.computations, 2);
  EXPECT_EQ(reader.seen, 8u);
}

TEST_F(ValueColumnTest, OneSecondColumnRecalculatesItsReadersOnceThePeriodHasPassed) {
  CountingColumn column("Alarm::EpochNow", Loader_GetSystemPeriod("Alarm::EpochNow"));
  Tick(1000);  // a first tick wakes every period at once
  Reader reader(column, 1);
  reader.Compute();
  column.value = 8;
  Tick(1000);
  EXPECT_EQ(reader.computations, 1);
  EXPECT_EQ(reader.seen, 7u);
  Tick(1000);
  EXPECT_EQ(reader.computations, 2);
  EXPECT_EQ(reader.seen, 8u);
  EXPECT_EQ(column.calls, 2);
}

TEST_F(ValueColumnTest, UtilizationChangesForItsReadersOnlyEveryTenSeconds) {
  int32_t period = Loader_GetSystemPeriod("Run::Utilization");
  ASSERT_EQ(period, 10);
  CountingColumn column("Run::Utilization", period);
  Tick(1000);
  Reader reader(column, 1);
  reader.Compute();
  for (int s = 1; s <= 10; s++) {
    column.value = 100 + s;
    Tick(1000);
  }
  EXPECT_EQ(reader.computations, 1);
  EXPECT_EQ(column.calls, 1);
  Tick(1000);
  EXPECT_EQ(reader.computations, 2);
  EXPECT_EQ(reader.seen, 110u);
}

TEST_F(ValueColumnTest, PeriodZeroOnlyOnStartAllAndAfreshAfterACommit) {
  int32_t period = Loader_GetSystemPeriod("Setup::ParamCount");
  ASSERT_EQ(period, 0);
  CountingColumn column("Setup::ParamCount", period);
  Reader reader(column, 1);
  reader.Compute();
  column.value = 9;
  for (int s = 0; s < 5; s++) Tick(30000);
  Force(-1 - 2 - 4 - 8 - 16 - 32 - 64);
  EXPECT_EQ(reader.computations, 1);
  EXPECT_EQ(column.calls, 1);

  Startable::StartAll();
  RecalculateAll();
  EXPECT_EQ(reader.computations, 2);
  EXPECT_EQ(reader.seen, 9u);

  column.value = 10;
  Commit();
  EXPECT_EQ(column.segments.Size(), 0u);
  EXPECT_EQ(Nat(column.GetValue(N(1))), 10u);
  EXPECT_EQ(column.calls, 3);
  EXPECT_EQ(column.segments.Size(), 1u);
}

TEST_F(ValueColumnTest, WakeUpClassesReachOnlyTheirColumns) {
  struct Case {
    const char* name;
    int32_t period;
    int32_t forced;
    bool woken;
  } cases[] = {
      {"LowFile::RemoteSize", Loader_GetUnaryPeriod("LowFile::RemoteSize"), -64, true},
      {"LowFile::RemoteSize", Loader_GetUnaryPeriod("LowFile::RemoteSize"), -32, false},
      {"Toolkit::LastErrorCode", Loader_GetSystemPeriod("Toolkit::LastErrorCode"), -8, true},
      {"Protocol::Count", Loader_GetSystemPeriod("Protocol::Count"), -1 - 8, true},
      {"Screen::PreviewStatus", Loader_GetSystemPeriod("Screen::PreviewStatus"), -1, false},
      {"LowFile::GetHostByName", Loader_GetUnaryPeriod("LowFile::GetHostByName"), -1 - 2 - 4 - 8 - 32 - 64,
       false},
  };
  for (const Case& c : cases) {
    CountingColumn column(c.name, c.period);
    Reader reader(column, 1);
    reader.Compute();
    column.value = 8;
    Tick(60000);
    EXPECT_EQ(reader.computations, 1) << c.name;
    Force(c.forced);
    EXPECT_EQ(reader.computations, c.woken ? 2 : 1) << c.name << " " << c.forced;
    EXPECT_EQ(reader.seen, c.woken ? 8u : 7u) << c.name;
  }
}

TEST_F(ValueColumnTest, ARefreshForgetsOnlyWhatWasComputedSinceTheLastOne) {
  CountingColumn column("c", 0);
  Reader one(column, 1), two(column, 2);
  one.Compute();
  two.Compute();
  EXPECT_EQ(column.segments.Size(), 2u);
  column.Start();
  EXPECT_EQ(column.segments.Size(), 0u);
  RecalculateAll();
  EXPECT_EQ(one.computations, 2);
  EXPECT_EQ(two.computations, 2);
  EXPECT_EQ(column.calls, 4);
  EXPECT_EQ(column.segments.Size(), 2u);
  for (const std::string& warning : LoggedWarnings())
    EXPECT_EQ(warning.find("ValueColumn"), std::string::npos);
}

TEST_F(ValueColumnTest, ADestroyedColumnLeavesTheClock) {
  {
    CountingColumn column("c", 1);
    Tick(1000);
  }
  Tick(5000);  // would wake a dangling registration
  Alarm::Force(-1);
  { CountingColumn column("d", -1); }
  Alarm::Step();
}

}  // namespace
