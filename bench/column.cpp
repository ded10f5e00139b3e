// Column evaluation over 1,000,000 records: a column adding two stored
// number columns (Number::Add), evaluated through the simple strategy and
// through the cache (each value's work above 32 units), against a plain
// loop over two vectors; the first evaluation through the cache, the commit
// alone, and a full re-evaluation after a commit, with the general pool kept
// or emptied; and, after one changed cell, the engine step with a re-read of
// every value.
#include "objects/column.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "benchdir.h"
#include "engineworld.h"
#include "events/depend.h"
#include "main/run.h"
#include "objects/holder.h"
#include "objects/numberho.h"
#include "persist/store.h"
#include "runtime/conholdr.h"
#include "runtime/numberho.h"
#include "runtime/seccol.h"
#include "type/numbers.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"

namespace {

const size_t RECORDS = BenchSize<size_t>(1000000, 10000);
constexpr int CELL = -2001;
constexpr int SUM = -2002;

NumberHolder_Adaptor* numbers = nullptr;

// A stored number per record, each with a data segment of its own.
struct Cells {
  std::vector<Number> values;
  std::vector<Depend_PrimarySegment> segments;
  void Fill(int64_t seed) {
    values.resize(RECORDS);
    segments.resize(RECORDS);
    for (size_t i = 0; i < RECORDS; i++) {
      values[i] = Number(int((i * 7 + seed) % 1000));
      segments[i] = Depend::PutPrimary(false);
    }
  }
};

class BenchColumn : public Column {
 public:
  BenchColumn(const char* name, Holder* holder) : Column(name), holder(holder) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(holder); }
  void Run() override;

  Holder* holder;
  Cells* cells = nullptr;  // a stored column
  BenchColumn* left = nullptr;
  BenchColumn* right = nullptr;
  uint32_t work = 0;
  Cost cost = Cost(0);
  uint64_t calls = 0;
};

class CellEvaluator {
 public:
  Cells& cells;
  explicit CellEvaluator(BenchColumn& o) : cells(*o.cells) {}
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    size_t i = record->GetNatural() - 1;
    Depend::SegmentRead(cells.segments[i]);
    return Recno_Level(numbers->CreateNumber(cells.values[i]), Level(1));
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    return numbers->CreateNumber(cells.values[record->GetNatural() - 1]);
  }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return *numbers; }
  const HolderRunTime_Base& HolderOf() { return *numbers; }
};

class SumEvaluator {
 public:
  BenchColumn& column;
  ColumnRunTime_Base& left;
  ColumnRunTime_Base& right;
  explicit SumEvaluator(BenchColumn& o) : column(o), left(*o.left->RunTime()), right(*o.right->RunTime()) {}
  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    column.calls++;
    Counter::Increase(column.work);
    Recno_Level a = left.Get2(record, shared);
    Recno_Level b = right.Get2(record, shared);
    a.second.Absorb(b.second);
    return Recno_Level(numbers->CreateNumber(Number::Add(a.first->GetNumber(), b.first->GetNumber())),
                       a.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) { return Get(record, shared).first; }
  Cost GetMaxCost() { return column.cost; }
  void FlagDependencies(uint32_t) {}
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return *numbers; }
  const HolderRunTime_Base& HolderOf() { return *numbers; }
};

}  // namespace

template <>
struct SecondaryColumn_Params<CELL> {
  typedef CellEvaluator Evaluator;
};
template <>
struct SecondaryColumn_Params<SUM> {
  typedef SumEvaluator Evaluator;
};

namespace {

void BenchColumn::Run() {
  if (cells)
    SecondaryColumn<CELL>::Create(*this);
  else
    SecondaryColumn<SUM>::Create(*this);
}

// A data file in a directory of its own, a running engine, the records and
// the three columns; cached chooses the complex strategy for the sum.
class World {
 public:
  explicit World(bool cached) : a("1", &holder), b("2", &holder), sum("3", &holder) {
    dir = BenchEngine_Start("column", 78);
    frame = new AutoUnlocker<String>();
    numbers = new NumberHolder_Adaptor();
    naturals = new ConstantHolder_Adaptor();
    cellsa.Fill(1);
    cellsb.Fill(2);
    a.cells = &cellsa;
    b.cells = &cellsb;
    sum.left = &a;
    sum.right = &b;
    if (cached) {
      sum.work = 33;
      sum.cost = Cost(40);
    }
    Setup::SetByteCodeVersion(cached ? 12 : 13);
    runtime = sum.RunTime().Get();
    MakeKeys();
  }
  ~World() {
    keys.clear();
    Commit();
    delete sum.RunTime().Get();
    delete a.RunTime().Get();
    delete b.RunTime().Get();
    delete holder.RunTime().Get();  // made for the columns' descriptions
    delete naturals;
    delete numbers;
    delete frame;
    BenchEngine_Stop(dir);
  }

  // Every value once; the reads of the whole pass are dropped afterwards as
  // a reader's registration would take them.
  Number ReadAll() {
    Depend::Mark mark = Depend::ActiveStep();
    Number total(0);
    for (const Recno_Ref& key : keys) total = Number::Add(total, runtime->Get(key).first->GetNumber());
    Depend::ReadsCached(mark);
    return total;
  }
  // What a commit drops: the cache stores, the engine's registrations and
  // the value slots.
  void Commit() { BenchEngine_Commit(); }
  // The shell's commit, which empties the general pool: the records are
  // made again afterwards.
  void FullCommit() {
    keys.clear();
    keys.shrink_to_fit();
    BenchEngine_Commit(true);
  }
  void MakeKeys() {
    keys.reserve(RECORDS);
    for (size_t i = 1; i <= RECORDS; i++) keys.push_back(naturals->CreateNatural(Natural(i)));
  }
  void ChangeOne(size_t i) {
    cellsa.values[i] = Number::Add(cellsa.values[i], Number(1));
    Depend::PrimaryChanged(cellsa.segments[i]);
    while (Depend::Step(0)) {
    }
  }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder_Adaptor* naturals = nullptr;
  NumberHolder holder;
  Cells cellsa, cellsb;
  BenchColumn a, b, sum;
  ColumnRunTime* runtime = nullptr;
  std::vector<Recno_Ref> keys;
};

void PlainLoop(benchmark::State& state) {
  std::vector<Number> a(RECORDS), b(RECORDS);
  for (size_t i = 0; i < RECORDS; i++) {
    a[i] = Number(int((i * 7 + 1) % 1000));
    b[i] = Number(int((i * 7 + 2) % 1000));
  }
  for (auto _ : state) {
    Number total(0);
    for (size_t i = 0; i < RECORDS; i++) total = Number::Add(total, Number::Add(a[i], b[i]));
    benchmark::DoNotOptimize(total);
  }
}

// Every request asks the evaluator; the value slots are not involved.
void SimpleColumn(benchmark::State& state) {
  World world(false);
  for (auto _ : state) benchmark::DoNotOptimize(world.ReadAll());
  state.counters["evaluations"] =
      benchmark::Counter(double(world.sum.calls), benchmark::Counter::kAvgIterations);
}

// A commit, then every value computed and kept in the cache store.
void CachedAfterCommit(benchmark::State& state) {
  World world(true);
  world.ReadAll();
  for (auto _ : state) {
    world.Commit();
    benchmark::DoNotOptimize(world.ReadAll());
  }
  state.counters["evaluations"] =
      benchmark::Counter(double(world.sum.calls - RECORDS), benchmark::Counter::kAvgIterations);
}

// As CachedAfterCommit, with the general pool emptied by the commit as the
// shell's commit empties it: the evaluation allocates from new chunks rather
// than from blocks the commit freed in the tables' order. Making the records
// again is not timed.
void CachedAfterFullCommit(benchmark::State& state) {
  World world(true);
  world.ReadAll();
  uint64_t before = world.sum.calls;
  for (auto _ : state) {
    world.FullCommit();
    state.PauseTiming();
    world.MakeKeys();
    state.ResumeTiming();
    benchmark::DoNotOptimize(world.ReadAll());
  }
  state.counters["evaluations"] =
      benchmark::Counter(double(world.sum.calls - before), benchmark::Counter::kAvgIterations);
}

// A new world each time: the first evaluation through the cache store.
void CachedFirst(benchmark::State& state) {
  uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    World* world = new World(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(world->ReadAll());
    state.PauseTiming();
    calls += world->sum.calls;
    delete world;
    state.ResumeTiming();
  }
  state.counters["evaluations"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
}

// The commit alone of CachedAfterCommit, after an untimed evaluation.
void CommitOnly(benchmark::State& state) {
  World world(true);
  for (auto _ : state) {
    state.PauseTiming();
    world.ReadAll();
    state.ResumeTiming();
    world.Commit();
  }
}

// One changed cell: the engine recalculates its entry, then every value is
// read again from the store (the value slots were cleared by the change).
void CachedAfterOneChange(benchmark::State& state) {
  World world(true);
  world.ReadAll();
  uint64_t before = world.sum.calls;
  size_t i = 0;
  for (auto _ : state) {
    world.ChangeOne((i++ * 7919) % RECORDS);
    benchmark::DoNotOptimize(world.ReadAll());
  }
  state.counters["evaluations"] =
      benchmark::Counter(double(world.sum.calls - before), benchmark::Counter::kAvgIterations);
}

// One changed cell: only the engine's step.
void CachedStepOnly(benchmark::State& state) {
  World world(true);
  world.ReadAll();
  uint64_t before = world.sum.calls;
  size_t i = 0;
  for (auto _ : state) world.ChangeOne((i++ * 7919) % RECORDS);
  state.counters["evaluations"] =
      benchmark::Counter(double(world.sum.calls - before), benchmark::Counter::kAvgIterations);
}

BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(SimpleColumn)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(CachedAfterCommit)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(CachedAfterFullCommit)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(CachedFirst)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(CommitOnly)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(CachedAfterOneChange)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(CachedStepOnly)->Iterations(BenchIterations(1000))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
