// The method executor: refusals, recalculation before the call, the time
// slice around the invocation, the decision to execute or drop, callbacks,
// marking the graph, and a main method followed by idle calls.
#include <gtest/gtest.h>

#include "methfix.h"
#include "util/timer.h"

namespace {

using namespace methodtest;

// Plain functions, so they can be stored in the hook pointers.
bool Yes() { return true; }
bool No() { return false; }
uint32_t One() { return 1; }

class ExecutorTest : public MethodTest {
 protected:
  FakeMethod a{"a"};
  void SetUp() override {
    MethodTest::SetUp();
    Keep(a);
  }
};

// One row of the Calls table. arrange sets up the method, the recalculation or the clock.
// invocations is the number of receivers the method saw, log is the execute/delete trace, and
// warnings lists only the warnings this call added.
struct Case {
  const char* name;
  std::function<void(ExecutorTest&, FakeMethod&, Recalculation&, FakeClock&)> arrange;
  bool checkcallback;
  bool force;
  bool result, wasoff, wascallback;
  int invocations;
  std::vector<std::string> log;
  std::vector<std::string> warnings;
};

TEST_F(ExecutorTest, Calls) {
  // An executed call logs execute then delete. A dropped call logs only delete: the method ran,
  // but its effects were discarded.
  const std::vector<std::string> executed = {"execute a", "delete a"}, dropped = {"delete a"};
  const std::vector<Case> cases = {
      {"plain action", nullptr, false, false, true, false, false, 1, executed, {}},
      {"no action, not pending", [](auto&, FakeMethod& m, auto&, auto&) { m.action = false; }, false, false, true,
       false, false, 1, {}, {}},
      {"no action, pending", [](auto&, FakeMethod& m, auto&, auto&) {
         m.action = false;
         m.pending = true;
       },
       false, false, false, false, false, 1, {}, {}},
      {"model update", [](auto&, auto&, auto&, auto&) { MethodRunTime_hooks.modelinupdate = Yes; }, false, false,
       false, false, false, 0, {}, {}},
      {"control update", [](auto&, auto&, auto&, auto&) { MethodRunTime_hooks.controlinupdate = Yes; }, false,
       false, false, false, false, 0, {}, {}},
      {"window update", [](auto&, auto&, auto&, auto&) { MethodRunTime_hooks.windowinupdate = Yes; }, false, false,
       false, false, false, 0, {}, {}},
      {"menu update", [](auto&, auto&, auto&, auto&) { MethodRunTime_hooks.menuinupdate = Yes; }, false, false,
       false, false, false, 0, {}, {}},
      {"recalculation uses up the step", [](auto&, auto&, Recalculation& r, FakeClock& clock) {
         // The recalculation before the call moves the clock 60 and uses up the step, so the
         // method is not invoked and wasoff is reported. The forced case below still invokes and
         // executes it.
         r.body = [&clock] { clock.Advance(60); };
         r.Queue(1);
       },
       false, false, false, true, false, 0, {}, {}},
      {"forced past a long recalculation", [](auto&, auto&, Recalculation& r, FakeClock& clock) {
         r.body = [&clock] { clock.Advance(60); };
         r.Queue(1);
       },
       false, true, true, false, false, 1, executed, {}},
      {"invocation outlasts the slice", [](auto&, FakeMethod& m, auto&, FakeClock& clock) {
         // The invocation itself moves the clock 70 and checks the timer, so its result is dropped
         // and a warning carrying the elapsed 70 is logged.
         m.during = [&clock](const Recno_Ref&) {
           clock.Advance(70);
           Timer::CheckOff();
         };
       },
       false, false, false, true, false, 1, dropped, {"Invoke too long 70"}},
      {"pending online", [](auto&, FakeMethod& m, auto&, auto&) { m.pending = true; }, false, false, false, false,
       false, 1, dropped, {}},
      {"pending and remote online", [](auto&, FakeMethod& m, auto&, auto&) {
         m.pending = true;
         m.remote = true;
       },
       false, false, false, false, false, 1, dropped, {}},
      {"remote, not pending", [](auto&, FakeMethod& m, auto&, auto&) { m.remote = true; }, false, false, true, false,
       false, 1, executed, {}},
      {"pending offline", [](auto&, FakeMethod& m, auto&, auto&) {
         // Pending results are dropped online. They are executed offline, and also on a clash when
         // the filer clashes or when no read of another tier is pending.
         m.pending = true;
         MethodRunTime_hooks.isoffline = Yes;
       },
       false, false, true, false, false, 1, executed, {}},
      {"pending, clash of the filer", [](auto&, FakeMethod& m, auto&, auto&) {
         m.pending = true;
         MethodRunTime_hooks.clashcount = One;
         MethodRunTime_hooks.filerclash = Yes;
         MethodRunTime_hooks.pendingreads = One;
       },
       false, false, true, false, false, 1, executed, {}},
      {"pending, clash, only filer reads pending", [](auto&, FakeMethod& m, auto&, auto&) {
         m.pending = true;
         MethodRunTime_hooks.clashcount = One;
       },
       false, false, true, false, false, 1, executed, {}},
      {"pending, clash, a read of another tier pending", [](auto&, FakeMethod& m, auto&, auto&) {
         m.pending = true;
         MethodRunTime_hooks.clashcount = One;
         MethodRunTime_hooks.pendingreads = One;
       },
       false, false, false, false, false, 1, dropped, {}},
      {"callback while a window update is queued", [](auto&, FakeMethod& m, auto&, auto&) {
         // With callback checking on, any queued window, control or model update makes the call
         // drop its result. It then reports both wasoff and wascallback.
         m.callback = true;
         MethodRunTime_hooks.windowempty = No;
       },
       true, false, false, true, true, 1, dropped, {"Recalculate too long for a callback 33"}},
      {"callback while a control update is queued", [](auto&, FakeMethod& m, auto&, auto&) {
         m.callback = true;
         MethodRunTime_hooks.controlempty = No;
       },
       true, false, false, true, true, 1, dropped, {"Recalculate too long for a callback 33"}},
      {"callback while a model update is queued", [](auto&, FakeMethod& m, auto&, auto&) {
         m.callback = true;
         MethodRunTime_hooks.modelempty = No;
       },
       true, false, false, true, true, 1, dropped, {"Recalculate too long for a callback 33"}},
      {"callback not checked", [](auto&, FakeMethod& m, auto&, auto&) {
         m.callback = true;
         MethodRunTime_hooks.windowempty = No;
       },
       false, false, true, false, false, 1, executed, {}},
      {"callback with nothing queued", [](auto&, FakeMethod& m, auto&, auto&) { m.callback = true; }, true, false,
       true, false, false, 1, executed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMethod m("a");
    Keep(m);
    Recalculation recalculation;
    // Hooks are reset for every case so that one case's arrange cannot leak into the next.
    MethodRunTime_hooks = MethodRunTime_Hooks::Defaults();
    if (c.arrange) c.arrange(*this, m, recalculation, clock);
    // A stale result of an earlier call must not show through.
    MethodRunTime_wasoff = MethodRunTime_wascallback = true;
    log.clear();
    // Warnings are compared as a suffix, so only those added by this call count.
    std::vector<std::string> before = Warnings();
    MethodRunTime_Executor executor(RT(m), 0x21);
    Outcome out = Call(executor, N(5), c.checkcallback, c.force);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.wasoff, c.wasoff);
    EXPECT_EQ(out.wascallback, c.wascallback);
    EXPECT_EQ(int(m.receivers.size()), c.invocations);
    EXPECT_EQ(log, c.log);
    std::vector<std::string> after = Warnings();
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(before.size()), after.end()), c.warnings);
    // Whatever happened during the call, the slice must be back on afterwards.
    EXPECT_FALSE(Timer::IsOff());
    // Drains any recalculation still queued, such as the provider of the long-recalculation cases,
    // before the next case.
    RecalculateAll();
  }
}

// Called from inside a recalculation the executor refuses without touching
// the method, and reports no time-out.
TEST_F(ExecutorTest, RefusedInsideRecalculation) {
  MethodRunTime_Executor executor(RT(a), METHOD_MAIN);
  Recalculation r;
  // Starts all true, so that false values can only come from the refused call.
  Outcome out{true, true, true};
  r.body = [&] { out = Call(executor, N(1)); };
  r.Queue(1);
  RecalculateAll();
  ASSERT_EQ(r.calls, 1);
  EXPECT_FALSE(out.result);
  EXPECT_FALSE(out.wasoff);
  EXPECT_TRUE(a.receivers.empty());
}

// Each round asks whether to stop before recalculating, hands over the
// executor's flags, and the rounds end when one finds nothing to do; a
// forced call commits when the step is used up.
TEST_F(ExecutorTest, RecalculationRounds) {
  // The hooks are captureless lambdas, so they reach this state through statics.
  static std::vector<std::string> calls;
  static int work;
  calls.clear();
  work = 2;
  MethodRunTime_hooks.resetsteptime = [] { calls.push_back("reset"); };
  MethodRunTime_hooks.shouldstop = [] {
    calls.push_back("stop?");
    return false;
  };
  MethodRunTime_hooks.recalculate = [](uint32_t flags) {
    calls.push_back("recalculate " + std::to_string(flags));
    // With work = 2 the answers are true, true, false, giving three rounds. The round that returns
    // false ends the loop.
    return work-- > 0;
  };
  // The executor's flags reach each recalculate call unchanged (0x1000 is 4096).
  MethodRunTime_Executor executor(RT(a), 0x1000);
  EXPECT_TRUE(Call(executor, N(1)).result);
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "stop?", "recalculate 4096", "stop?", "recalculate 4096",
                                             "stop?", "recalculate 4096"}));

  calls.clear();
  work = 1;
  // When shouldstop says yes, a forced call flushes and resets the step time before every
  // recalculation. With work = 1 that gives two rounds.
  MethodRunTime_hooks.shouldstop = [] {
    calls.push_back("stop?");
    return true;
  };
  MethodRunTime_hooks.considerflush = [] { calls.push_back("flush"); };
  EXPECT_TRUE(Call(executor, N(1), false, true).result);
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "stop?", "flush", "reset", "recalculate 4096", "stop?",
                                             "flush", "reset", "recalculate 4096"}));
}

// Two IDLE executors flag the graph with 0x20 only once. The combined IDLE | MAIN executor adds
// nothing, and only the MAIN-only executor adds 0x1.
TEST_F(ExecutorTest, MarksTheGraphOncePerBit) {
  MethodRunTime_Executor first(RT(a), METHOD_IDLE);
  MethodRunTime_Executor second(RT(a), METHOD_IDLE);
  EXPECT_EQ(a.flagged, std::vector<uint32_t>{0x20});
  MethodRunTime_Executor third(RT(a), METHOD_IDLE | METHOD_MAIN);
  EXPECT_EQ(a.flagged, std::vector<uint32_t>{0x20});
  MethodRunTime_Executor fourth(RT(a), METHOD_MAIN);
  EXPECT_EQ(a.flagged, (std::vector<uint32_t>{0x20, 0x1}));
  EXPECT_EQ(uint32_t(METHOD_POSITION), 0x40000000u);
  EXPECT_FALSE(MethodRunTime_Executor::ReportPending());
}

TEST_F(ExecutorTest, FatalReports) {
  // Zero flags are fatal at construction. Calling with the slice already off is fatal too.
  EXPECT_DEATH(MethodRunTime_Executor(RT(a), 0), "Error #7me61");
  MethodRunTime_Executor executor(RT(a), METHOD_MAIN);
  EXPECT_DEATH(
      {
        Timer_data.isoff = true;
        executor.PrepareInvokeExecute(N(1), false, false);
      },
      "Error #7me130");
}

// The shell's order: the main method until it finishes, then the idle
// method on (global, s) for s = 1 to 3. The main method waits for a value
// that a recalculation provides.
TEST_F(ExecutorTest, MainThenIdle) {
  FakeMethod idle("idle");
  Keep(idle);
  Recalculation provider;
  bool ready = false;
  provider.body = [&] { ready = true; };
  a.pending = true;
  // The method stays pending until the provider has run. On its second invocation it queues the
  // provider, so the recalculation before the third call sets ready. Trace: call 1 dropped (calls
  // 1), call 2 dropped and queues (calls 2), call 3 executed. That gives three receivers and the
  // log's delete, delete, execute, delete.
  a.during = [&](const Recno_Ref&) {
    a.pending = !ready;
    if (!ready && a.receivers.size() == 2) provider.Queue(1);
  };
  MethodRunTime_Executor mainexec(RT(a), METHOD_MAIN);
  MethodRunTime_Executor idleexec(RT(idle), METHOD_IDLE);
  Recno_Ref global = N(0);
  int calls = 0;
  while (!mainexec.PrepareInvokeExecute(global, false, false) && calls < 10) calls++;
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(a.receivers.size(), 3u);
  // The idle method gets a pair of the global record and s for each s, and each call executes at
  // once since it is never pending.
  for (Natural s = 1; s <= 3; s++) EXPECT_TRUE(idleexec.PrepareInvokeExecute(TestPair::Make(global, N(s)), false, false));
  ASSERT_EQ(idle.receivers.size(), 3u);
  for (Natural s = 1; s <= 3; s++) EXPECT_EQ(Nat(idle.receivers[s - 1]->GetTail()), s);
  EXPECT_EQ(log, (std::vector<std::string>{"delete a", "delete a", "execute a", "delete a", "execute idle",
                                           "delete idle", "execute idle", "delete idle", "execute idle",
                                           "delete idle"}));
}

}  // namespace
