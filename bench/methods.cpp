// Executor overhead: one call of PrepareInvokeExecute with nothing to
// recalculate, for a nop method, a sequence of ten nops and an assignment
// to a column, against calling Invoke, Execute and delete directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engineworld.h"
#include "events/depend.h"
#include "main/run.h"
#include "objects/assmeth.h"
#include "objects/conholdr.h"
#include "objects/nopmeth.h"
#include "objects/seqmeth.h"
#include "persist/store.h"
#include "runtime/columnrt.h"
#include "runtime/conholdr.h"
#include "runtime/methodrt.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"

namespace {

// Set by the World constructor and reset to null by its destructor; BenchColumn and its run time
// dereference it, so a column may only be asked for its holder while a World lives.
ConstantHolder* naturals = nullptr;  // made once the pools run

// A column over naturals: the reference form answers the record itself, the
// value form a fixed record; Apply keeps the last value.
class BenchColumn : public Column {
 public:
  explicit BenchColumn(const char* name) : Column(name) {}
  Re<Holder> HolderOf() override { return Re<Holder>(*naturals); }
  Re<Holder> TypeOf() override { return Re<Holder>(*naturals); }
  void Run() override;
  // Read at every call of the run time, so setting it after the run time exists still takes
  // effect.
  Recno_Ref fixed;  // null: the record itself
  // Holds the value of the last Apply; it is cleared in ~World before naturals is deleted.
  Recno_Ref last;
};

// Run time of a BenchColumn, made by BenchColumn::Run and deleted by ~World through
// RunTime().Get().
class BenchColumnRT : public ColumnRunTime {
 public:
  explicit BenchColumnRT(BenchColumn& o) : ColumnRunTime(o.GetName(), o, Object_Context()), o(o) {}
  BenchColumn& o;
  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values*) override {
    return o.fixed ? o.fixed : record;
  }
  // Same choice as GetStatic2, at Level(1); with fixed unset and record 7, it answers (7, level
  // 1).
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values*) override {
    return Recno_Level(o.fixed ? o.fixed : record, Level(1));
  }
  // Keeps the value of the change and always reports success.
  bool Apply(const Recno_Ref&, Natural&, Change& change) override {
    o.last = change.GetValue();
    return true;
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) override { return value; }
  Cost GetMaxCost() override { return Cost(1); }
  void FlagDependencies(uint32_t) override {}
  const HolderRunTime_Base& TypeOf() override { return *naturals->RunTime().Get(); }
  const HolderRunTime_Base& HolderOf() override { return *naturals->RunTime().Get(); }
};

void BenchColumn::Run() { new BenchColumnRT(*this); }

class World {
 public:
  // Order matters: naturals exists before any method uses it as a holder, nop before the sequence
  // that refers to it ten times, and right.fixed before assign. Draining Depend leaves nothing to
  // recalculate when a benchmark begins.
  World() : reference("ref"), left("left"), right("right") {
    dir = BenchEngine_Start("methods", 79);
    frame = new AutoUnlocker<String>();
    naturals = new ConstantHolder();
    nop = new NopMethod(Re<Holder>(*naturals), "nop");
    SequenceMethod::Methods list(10, Re<Method>(*nop));
    sequence = new SequenceMethod(list, "seq");
    right.fixed = naturals->RunTime()->CreateNatural(42);
    assign = new AssignMethod(Re<Column>(reference), Re<Column>(left), Re<Column>(right), "assign");
    record = naturals->RunTime()->CreateNatural(7);
    while (!Depend::Empty()) Depend::Step(0);
  }
  // Records are released first, while their holder still lives. The methods go referrers first
  // (assign, sequence, then nop); then the column run times; then naturals; and the engine stops
  // last.
  ~World() {
    record = Recno_Ref();
    right.fixed = left.last = Recno_Ref();
    for (Method* m :
         {static_cast<Method*>(assign), static_cast<Method*>(sequence), static_cast<Method*>(nop)}) {
      delete m->RunTime().Get();
      delete m;
    }
    for (Column* c : {&reference, &left, &right}) delete c->RunTime().Get();
    delete naturals->RunTime().Get();
    delete naturals;
    naturals = nullptr;
    delete frame;
    BenchEngine_Stop(dir);
  }

  BenchColumn reference, left, right;
  NopMethod* nop;
  SequenceMethod* sequence;
  AssignMethod* assign;
  Recno_Ref record;
  std::string dir;
  AutoUnlocker<String>* frame;
};

// Maps 0 to nop and 1 to sequence; any other value gives assign.
Method& Pick(World& w, int which) {
  if (which == 0) return *w.nop;
  if (which == 1) return *w.sequence;
  return *w.assign;
}

// Indexed by state.range(0), which DenseRange(0, 2) keeps within 0..2.
const char* const NAMES[] = {"nop", "sequence of ten nops", "assignment"};

void BM_Executor(benchmark::State& state) {
  World w;
  // The executor is built once outside the loop, so only PrepareInvokeExecute is timed.
  MethodRunTime_Executor executor(*Pick(w, int(state.range(0))).RunTime().Get(), METHOD_MAIN);
  for (auto _ : state) benchmark::DoNotOptimize(executor.PrepareInvokeExecute(w.record, false, false));
  state.SetLabel(NAMES[state.range(0)]);
}

void BM_Direct(benchmark::State& state) {
  World w;
  MethodRunTime_Base& method = *Pick(w, int(state.range(0))).RunTime().Get();
  for (auto _ : state) {
    // Invoke may return no action; deleting a null action does nothing.
    MethodRunTime_Invoked invoked = method.Invoke(w.record);
    if (invoked.action) invoked.action->Execute();
    delete invoked.action;
  }
  state.SetLabel(NAMES[state.range(0)]);
}

BENCHMARK(BM_Executor)->DenseRange(0, 2);
BENCHMARK(BM_Direct)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
