// The seek column against SQLite in memory, on the same data in the same
// run: 1,000,000 elements of free bags with distinct natural order values,
// grouped two ways (1,000 groups of 1,000, and one group); SQLite holds one
// table with both group columns and an index on (group, order, element)
// each.
// Min (the seek at position 1 of the ascending view) of every one of the
// 1,000 groups: the first evaluation of fresh seek columns, stepped until
// nothing is pending, with the sorted view in place and with the view made
// from scratch, against SELECT g, MIN(o), e ... GROUP BY g; and the share
// of the sorted view in it: every group's first view record read after a
// commit. Then one order value changed, the engine stepped until idle and
// every group (or the changed one) read again, against UPDATE and the
// GROUP BY (or the one-group ORDER BY o, e LIMIT 1) run again.
// N-th: the seek at a position of a group whose parts are counted, read on
// a pair (group, position) not read before, against ORDER BY o, e LIMIT 1
// OFFSET n - 1.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/concolum.h"
#include "objects/dercolum.h"
#include "objects/keycol.h"
#include "objects/seekco.h"
#include "objects/selcolum.h"
#include "orderworld.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/sorter.h"
#include "util/startup.h"
#include "benchdir.h"

namespace {

const Natural ELEMENTS = BenchSize<Natural>(1000000, 10000);
// The two groupings: 1,000 groups, one.
constexpr int MANY = 0, ONE = 1;
constexpr Natural GROUPS[] = {1000, 1};
const char* const GROUPCOLUMN[] = {"gm", "g1"};
// First order values lie in (BASE, 2 * BASE]; a change moves an element
// below or above all of them, so order values stay distinct.
constexpr Natural BASE = 1000000;

// The i-th change (from 1): the element and its new order value.
Natural ChangedElement(Natural i) { return 1 + Natural((uint64_t(i) * 104729u) % ELEMENTS); }
Natural ChangedOrder(Natural i) { return i % 2 ? BASE - i : 2 * BASE + i; }

class World : public BenchOrders<2> {
 public:
  World() : BenchOrders("seekcol", GROUPS, GROUPCOLUMN) {
    Re<Holder> h(naturalholder);
    probes = new BuildHolder(h, h, "Probes");
    self = new SelfColumn(h, "Self");
    first = new ConstantColumn<Natural>(h, h, 1, "First");
    head = new KeyColumn(Re<Holder>(*probes), true, "ProbeGroup");
    tail = new KeyColumn(Re<Holder>(*probes), false, "ProbeTail");
    // The tail read through a dereference, so that the seek counts parts
    // instead of building on its own smaller answers.
    position = new DereferenceColumn(Re<Column>(*tail), Re<Column>(*self), "ProbePosition");

    Fill(ELEMENTS, [](Natural e) { return BASE + 1 + Natural((uint64_t(e) * 7919u) % ELEMENTS); });
    for (int g : {MANY, ONE}) {
      std::string c = GROUPCOLUMN[g];
      nth[g] = Prepare(("SELECT e FROM t WHERE " + c + "=? ORDER BY o, e LIMIT 1 OFFSET ?").c_str());
    }
    groupby = Prepare("SELECT gm, MIN(o), e FROM t GROUP BY gm");
    update = Prepare("UPDATE t SET o=? WHERE e=?");
  }
  ~World() {
    for (sqlite3_stmt* s : {nth[0], nth[1], groupby, update}) sqlite3_finalize(s);
    DropSeeks();
    for (Column* c : std::vector<Column*>{position, tail, head, first, self}) {
      if (c->RunTimeCount()) delete c->RunTime().Get();
      delete c;
    }
    if (probes->RunTimeCount()) delete probes->RunTime().Get();
    delete probes;
  }

  // Fresh seek columns, under new names: no answer of earlier ones is
  // reused (the sorted views are, unless erased).
  void MakeSeeks() {
    generation++;
    Re<Holder> h(naturalholder);
    const std::string suffix = std::to_string(generation);
    min = new SeekColumn(Re<Bag>(*bags[MANY]), Re<Column>(*order), true, Re<Column>(*first),
                         Re<Column>(*self), Re<Holder>(*pairs), "Min" + suffix);
    for (int g : {MANY, ONE})
      seek[g] = new SeekColumn(Re<Bag>(*bags[g]), Re<Column>(*order), true, Re<Column>(*position),
                               Re<Column>(*head), Re<Holder>(*pairs),
                               std::string("Nth_") + GROUPCOLUMN[g] + suffix);
    for (SeekColumn* s : {min, seek[0], seek[1]}) s->Run();
    Recursive::ActivateAll();
  }
  void DropSeeks() {
    if (!min) return;
    for (SeekColumn* s : {min, seek[0], seek[1]}) {
      delete s->RunTime().Get();
      delete s;
    }
    min = seek[0] = seek[1] = nullptr;
  }

  // A seek's answer at record, asked again while pending; 0 for none.
  Natural Read(SeekColumn* s, const Recno_Ref& record) {
    for (int i = 0; i < 100000; i++) {
      SliceOff(false);
      Recno_Level r = s->RunTime()->Get2(record, nullptr);
      if (r.second.Pending() || Timer::IsOff()) {
        Settle();
        continue;
      }
      return r.first ? r.first->GetNatural() : 0;
    }
    abort();
  }
  Natural Min(Natural g) { return Read(min, N(g)); }
  uint64_t MinAll() {
    uint64_t total = 0;
    for (Natural g = 1; g <= GROUPS[MANY]; g++) total += Min(g);
    return total;
  }
  Natural Nth(int g, Natural group, Natural n) {
    return Read(seek[g], H(*probes).CreateBuild(N(group), N(n)));
  }

  uint64_t SqliteMinAll() {
    uint64_t total = 0;
    sqlite3_reset(groupby);
    int rc;
    while ((rc = sqlite3_step(groupby)) == SQLITE_ROW) total += uint64_t(sqlite3_column_int64(groupby, 2));
    BenchSqlite_Check(rc, db);
    return total;
  }
  Natural SqliteMin(Natural g) { return SqliteNth(MANY, g, 1); }
  Natural SqliteNth(int g, Natural group, Natural n) {
    sqlite3_stmt* s = nth[g];
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, group);
    sqlite3_bind_int64(s, 2, n - 1);
    int rc = sqlite3_step(s);
    BenchSqlite_Check(rc, db);
    return rc == SQLITE_ROW ? Natural(sqlite3_column_int64(s, 0)) : 0;
  }

  // The i-th change on one side; the group of the 1,000 it is in.
  Natural Change(Natural i) {
    Natural e = ChangedElement(i);
    SetOrder(e, ChangedOrder(i));
    return GroupOf(MANY, e);
  }
  Natural SqliteChange(Natural i) {
    Natural e = ChangedElement(i);
    sqlite3_reset(update);
    sqlite3_bind_int64(update, 1, ChangedOrder(i));
    sqlite3_bind_int64(update, 2, e);
    BenchSqlite_Check(sqlite3_step(update), db);
    return GroupOf(MANY, e);
  }

  static HolderRunTime_Base& H(Holder& h) { return *h.RunTime(); }
  static void SliceOff(bool off) { Timer_data.isoff = off; }

  BuildHolder* probes = nullptr;  // (group, position) of the n-th reads
  SelfColumn* self = nullptr;
  ConstantColumn<Natural>* first = nullptr;
  KeyColumn* head = nullptr;
  KeyColumn* tail = nullptr;
  DereferenceColumn* position = nullptr;
  SeekColumn* min = nullptr;
  SeekColumn* seek[2] = {};
  int generation = 0;
  Natural changes[2] = {};  // applied by the columns' side, by SQLite's
  sqlite3_stmt *nth[2] = {}, *groupby = nullptr, *update = nullptr;
};

World* world = nullptr;
World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

[[noreturn]] void Differ(const char* what) {
  fprintf(stderr, "the %s of the seeks and SQLite differ\n", what);
  abort();
}

// Fresh seek columns, the views kept (or made from scratch too), and the
// min of every group read until nothing is pending.
template <bool view>
void MinCold(benchmark::State& state) {
  World& w = TheWorld();
  uint64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.DropSeeks();
    if (view) Sorter_Erase();
    w.Commit();
    w.MakeSeeks();
    state.ResumeTiming();
    // Not through DoNotOptimize: a value that passes through it reads back
    // as 0 in the sanitizer build (GCC with UBSan), and total is checked.
    total = w.MinAll();
    w.Settle();
  }
  if (w.changes[0] == w.changes[1] && total != w.SqliteMinAll()) Differ("minimums");
}

// What the first evaluation owes to the sorted view: after a commit, the
// first record of every group's view read straight from the view (the seek
// columns fresh, as in MinCold).
void ViewFirstsAfterCommit(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.DropSeeks();
    w.Commit();
    w.MakeSeeks();
    Sorter<-1>& view = Sorter_Create(*w.pairs, *w.bags[MANY], *w.order, true, "");
    state.ResumeTiming();
    Natural found = 0;
    for (Natural g = 1; g <= GROUPS[MANY]; g++)
      for (;;) {
        World::SliceOff(false);
        Categorizer_PersistentCursor cursor;
        Recno_Level first = view.SorterFind(w.N(g), Recno_Ref(), cursor, false, true);
        if (first.second.Pending() || Timer::IsOff()) {
          w.Settle();
          continue;
        }
        if (first.first) found++;
        break;
      }
    if (found != GROUPS[MANY]) Differ("view's groups");
  }
}

void SqliteMinCold(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) benchmark::DoNotOptimize(w.SqliteMinAll());
}

// Seeks and views in place, every group's min read once and both sides
// checked at a sample of n-th positions.
World& Ready() {
  World& w = TheWorld();
  if (!w.min) {
    w.MakeSeeks();
    w.MinAll();
    w.Settle();
  }
  return w;
}

// One order value changed, the engine stepped until idle, then every
// group's min (all) or the changed group's read.
template <bool all>
void MinChange(benchmark::State& state) {
  World& w = Ready();
  for (auto _ : state) {
    Natural g = w.Change(++w.changes[0]);
    w.Settle();
    if (all)
      benchmark::DoNotOptimize(w.MinAll());
    else
      benchmark::DoNotOptimize(w.Min(g));
  }
}

template <bool all>
void SqliteMinChange(benchmark::State& state) {
  World& w = Ready();
  for (auto _ : state) {
    Natural g = w.SqliteChange(++w.changes[1]);
    if (all)
      benchmark::DoNotOptimize(w.SqliteMinAll());
    else
      benchmark::DoNotOptimize(w.SqliteMin(g));
  }
  // Both sides have made the same changes: they agree again.
  if (w.changes[0] == w.changes[1]) {
    if (w.MinAll() != w.SqliteMinAll()) Differ("minimums after the changes");
    for (Natural g = 1; g <= GROUPS[MANY]; g += 97)
      if (w.Min(g) != w.SqliteMin(g)) Differ("minimum of a group");
  }
}

// The i-th probe: a group and a position in it (from 1), spread so that no
// (group, position) is read twice in a run.
std::pair<Natural, Natural> Probe(int g, Natural i) {
  const Natural k = Natural((uint64_t(i) * 7793u) % ELEMENTS);
  const Natural size = ELEMENTS / GROUPS[g];
  return {1 + k / size, 1 + k % size};
}

// The parts of every group counted once (a read at its last position).
World& PartsReady(int g) {
  World& w = Ready();
  static bool ready[2];
  if (!ready[g]) {
    const Natural size = ELEMENTS / GROUPS[g];
    for (Natural group = 1; group <= GROUPS[g]; group++)
      if (w.Nth(g, group, size) != w.SqliteNth(g, group, size)) Differ("last elements");
    w.Settle();
    for (Natural i = 1000001; i <= 1000050; i++) {
      auto [group, n] = Probe(g, i);
      if (w.Nth(g, group, n) != w.SqliteNth(g, group, n)) Differ("n-th elements");
    }
    ready[g] = true;
  }
  return w;
}

// The n-th element at each probe, read by the seek column or by SQLite.
template <int g, bool sqlite>
void Nth(benchmark::State& state) {
  World& w = PartsReady(g);
  Natural i = 0;
  for (auto _ : state) {
    auto [group, n] = Probe(g, ++i);
    benchmark::DoNotOptimize(sqlite ? w.SqliteNth(g, group, n) : w.Nth(g, group, n));
  }
}

BENCHMARK_TEMPLATE(MinCold, true)->Name("MinColdWithView")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));
BENCHMARK_TEMPLATE(MinCold, false)->Name("MinCold")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(ViewFirstsAfterCommit)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(SqliteMinCold)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK_TEMPLATE(MinChange, true)->Name("MinChangeReadAll")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK_TEMPLATE(SqliteMinChange, true)
    ->Name("SqliteMinChangeGroupBy")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(10));
BENCHMARK_TEMPLATE(MinChange, false)
    ->Name("MinChangeReadOne")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(BenchIterations(200));
BENCHMARK_TEMPLATE(SqliteMinChange, false)
    ->Name("SqliteMinChangeOneGroup")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(BenchIterations(200));
BENCHMARK_TEMPLATE(Nth, MANY, false)->Name("NthSeek1000Groups")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Nth, MANY, true)->Name("SqliteNth1000Groups")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Nth, ONE, false)->Name("NthSeekOneGroup")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Nth, ONE, true)->Name("SqliteNthOneGroup")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
