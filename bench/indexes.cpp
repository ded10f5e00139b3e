// The sorted views, the equal bag and the search column against SQLite in
// memory, on the same data in the same run: 1,000,000 elements with natural
// order values (about two elements per value), grouped three ways: 1,000
// groups, 10 groups of 100,000 and one group. SQLite holds one table with a
// group column per grouping and an index on (group, order, element) each.
// Build: a view made from scratch, every group read to the end, the engine
// idle; against CREATE INDEX. Change: one order value changed, the engine
// stepped until idle (all three views recalculated) and the changed
// element's run read in one grouping; against UPDATE and SELECT. The first
// change of a group after its build is timed apart, ten times (one a group
// of the ten), with the worst of the ten. Lookups in
// the single group: the equal bag's run of an order value against
// "o=? ORDER BY e", searches both ways against "o>? ... LIMIT 1" and
// "o<? ... DESC LIMIT 1".
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/concolum.h"
#include "objects/equalba.h"
#include "objects/searchco.h"
#include "objects/selcolum.h"
#include "orderworld.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/sorter.h"
#include "benchdir.h"

namespace {

const Natural ELEMENTS = BenchSize<Natural>(1000000, 10000);
const Natural VALUES = ELEMENTS / 2;
// The three groupings: 1,000 groups, 10 of 100,000, one.
constexpr int MANY = 0, TEN = 1, ONE = 2;
constexpr Natural GROUPS[] = {1000, 10, 1};
const char* const GROUPCOLUMN[] = {"gm", "gt", "g1"};

class World : public BenchOrders<3> {
 public:
  World() : BenchOrders("indexes", GROUPS, GROUPCOLUMN) {
    orderof.resize(ELEMENTS + 1);
    Fill(ELEMENTS, [this](Natural e) { return orderof[e] = 1 + Natural((uint64_t(e) * 7919u) % VALUES); });
    for (int g : {MANY, TEN, ONE}) {
      std::string where = std::string(" WHERE ") + GROUPCOLUMN[g] + "=? AND o=? ORDER BY e";
      run[g] = Prepare(("SELECT e FROM t" + where).c_str());
    }
    update = Prepare("UPDATE t SET o=? WHERE e=?");
    after = Prepare("SELECT e FROM t WHERE g1=1 AND o>? ORDER BY o, e LIMIT 1");
    before = Prepare("SELECT e FROM t WHERE g1=1 AND o<? ORDER BY o DESC, e DESC LIMIT 1");
  }
  ~World() {
    for (sqlite3_stmt* s : {run[0], run[1], run[2], update, after, before}) sqlite3_finalize(s);
    DropUsers();
  }

  Sorter<-1>& View(int g) {
    return Sorter_Create(*pairs, *bags[g], *order, true, std::string("View_") + GROUPCOLUMN[g]);
  }
  // Every group of a grouping read to the end; the elements seen.
  uint64_t ReadAll(int g) {
    Sorter<-1>& view = View(g);
    uint64_t count = 0;
    for (Natural group = 1; group <= GROUPS[g]; group++) {
      for (;;) {
        Categorizer_PersistentCursor cursor;
        Recno_Level first = view.SorterFind(N(group), Recno_Ref(), cursor, false, true);
        if (first.second.Pending()) {
          Settle();
          continue;
        }
        for (Recno_Ref r = first.first; r; r = view.StepNext(cursor.cursor)) count++;
        break;
      }
    }
    return count;
  }
  // The elements of e's group with order value o, in the view of a
  // grouping; their number plus their sum.
  uint64_t ReadRun(int g, Natural e, Natural o) {
    Sorter<-1>& view = View(g);
    HolderRunTime_Base& pair = view.DefinitionBase();
    for (;;) {
      Categorizer_PersistentCursor cursor;
      Recno_Level first =
          view.SorterFind(N(GroupOf(g, e)), pair.CreateBuild(N(o), nat->LowestRecno()), cursor, false, true);
      if (first.second.Pending()) {
        Settle();
        continue;
      }
      uint64_t total = 0;
      for (Recno_Ref r = first.first; r && pair.GetHead(r)->GetNatural() == o;
           r = view.StepNext(cursor.cursor))
        total += 1 + pair.GetTail(r)->GetNatural();
      return total;
    }
  }
  uint64_t SqliteRun(int g, Natural e, Natural o) {
    sqlite3_stmt* s = run[g];
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, GroupOf(g, e));
    sqlite3_bind_int64(s, 2, o);
    uint64_t total = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) total += 1 + uint64_t(sqlite3_column_int64(s, 0));
    BenchSqlite_Check(rc, db);
    return total;
  }

  void SetOrder(Natural e, Natural o) {
    orderof[e] = o;
    BenchOrders::SetOrder(e, o);
  }
  void SqliteSetOrder(Natural e, Natural o) {
    sqlite3_reset(update);
    sqlite3_bind_int64(update, 1, o);
    sqlite3_bind_int64(update, 2, e);
    BenchSqlite_Check(sqlite3_step(update), db);
  }

  // The equal bag and the two search columns over the single group, keyed
  // by the order value.
  void MakeUsers() {
    if (equal) return;
    Re<Holder> h(naturalholder);
    self = new SelfColumn(h, "Key");
    one = new ConstantColumn<Natural>(h, h, 1, "Group");
    equal = new EqualBag(Re<Bag>(*bags[ONE]), Re<Column>(*order), Re<Column>(*self), Re<Column>(*one),
                         Re<Holder>(*pairs), "Equal");
    for (bool ascending : {true, false})
      search[ascending] =
          new SearchColumn(Re<Bag>(*bags[ONE]), Re<Column>(*order), ascending, Re<Column>(*self),
                           Re<Column>(*one), Re<Holder>(*pairs), ascending ? "After" : "Before");
  }
  void DropUsers() {
    if (!equal) return;
    delete equal->RunTime().Get();
    delete equal;
    for (SearchColumn* s : search) {
      if (s->RunTimeCount()) delete s->RunTime().Get();
      delete s;
    }
    for (Column* c : std::vector<Column*>{self, one}) {
      if (c->RunTimeCount()) delete c->RunTime().Get();
      delete c;
    }
    equal = nullptr;
  }
  uint64_t EqualRun(Natural o) {
    BagRunTime& rt = *equal->RunTime().Get();
    for (;;) {
      BagRunTime_Found found = rt.Find(N(o), Recno_Ref());
      if (found.first.second.Pending()) {
        delete found.second;
        Settle();
        continue;
      }
      uint64_t total = 0;
      if (found.first.first) {
        total += 1 + found.first.first->GetNatural();
        if (found.second)
          for (Recno_Ref r = found.second->StepNext(Recno_Ref()).first; r;
               r = found.second->StepNext(Recno_Ref()).first)
            total += 1 + r->GetNatural();
      }
      delete found.second;
      return total;
    }
  }
  Natural Search(bool ascending, Natural o) {
    for (;;) {
      Recno_Level found = search[ascending]->RunTime()->Get2(N(o), nullptr);
      if (found.second.Pending()) {
        Settle();
        continue;
      }
      return found.first ? found.first->GetNatural() : 0;
    }
  }
  Natural SqliteSearch(bool ascending, Natural o) {
    sqlite3_stmt* s = ascending ? after : before;
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, o);
    int rc = sqlite3_step(s);
    BenchSqlite_Check(rc, db);
    return rc == SQLITE_ROW ? Natural(sqlite3_column_int64(s, 0)) : 0;
  }
  // Both sides agree on a sample of runs and searches.
  void Verify() {
    for (Natural o = 1; o <= VALUES; o += 4999) {
      for (int g : {MANY, TEN, ONE}) {
        Natural e = 1 + o * 3 % ELEMENTS;
        if (ReadRun(g, e, o) != SqliteRun(g, e, o)) Fail("runs");
      }
      if (EqualRun(o) != SqliteRun(ONE, 1, o)) Fail("equal bag");
      for (bool ascending : {true, false})
        if (Search(ascending, o) != SqliteSearch(ascending, o)) Fail("searches");
    }
  }

  std::vector<Natural> orderof;
  SelfColumn* self = nullptr;
  ConstantColumn<Natural>* one = nullptr;
  EqualBag* equal = nullptr;
  SearchColumn* search[2] = {};
  sqlite3_stmt *run[3] = {}, *update = nullptr, *after = nullptr, *before = nullptr;
  Natural changes = 0;

 private:
  [[noreturn]] static void Fail(const char* what) {
    fprintf(stderr, "the %s of the views and SQLite differ\n", what);
    abort();
  }
};

World* world = nullptr;
World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// A view from scratch, read to the end. Runs before anything else keeps a
// view.
template <int g>
void ViewBuild(benchmark::State& state) {
  World& w = TheWorld();
  uint64_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.DropUsers();
    Sorter_Erase();
    w.Commit();
    state.ResumeTiming();
    // Not through DoNotOptimize: a value that passes through it reads back
    // as 0 in the sanitizer build (GCC with UBSan), and count is checked.
    count = w.ReadAll(g);
    w.Settle();
  }
  if (count != ELEMENTS) abort();
  state.counters["elements"] = benchmark::Counter(double(count));
}

template <int g>
void SqliteBuild(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.DropIndex(g);
    state.ResumeTiming();
    w.CreateIndex(g);
  }
}

// Every view and user in place and both sides checked, once.
World& Ready() {
  World& w = TheWorld();
  if (!w.equal) {
    for (int g : {MANY, TEN, ONE}) w.ReadAll(g);
    w.MakeUsers();
    w.Settle();
    w.Verify();
  }
  return w;
}

// Each side changes its own copy of the orders: the two agree only until
// the first change (Verify runs before it).
// The order value an element gets at the i-th change: away from its own.
Natural NewOrder(World& w, Natural e) { return 1 + (w.orderof[e] + VALUES / 2) % VALUES; }
Natural Changed(World& w) { return 1 + Natural((uint64_t(++w.changes) * 104729u) % ELEMENTS); }

// A change right after a build: a part that a read made in one go is
// walked in full once more and left in short pieces; every change of the
// first ten reaches a group of ten not reached before.
void ViewFirstChange(benchmark::State& state) {
  World& w = Ready();
  double worst = 0;
  for (auto _ : state) {
    if (w.changes >= 10) {
      state.SkipWithError("every group of ten changed already");
      break;
    }
    auto started = std::chrono::steady_clock::now();
    Natural e = Changed(w), o = NewOrder(w, e);
    w.SetOrder(e, o);
    w.Settle();
    benchmark::DoNotOptimize(w.ReadRun(TEN, e, o));
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    worst = std::max(worst, took.count());
  }
  state.counters["worst_ms"] = worst;
}

// Later changes: every group of every grouping changed once before the
// timing (the first 1,000 changes reach every group of the 1,000 and of
// the ten).
template <int g>
void ViewChange(benchmark::State& state) {
  World& w = Ready();
  while (w.changes < GROUPS[MANY]) {
    Natural e = Changed(w), o = NewOrder(w, e);
    w.SetOrder(e, o);
    w.Settle();
  }
  for (auto _ : state) {
    Natural e = Changed(w), o = NewOrder(w, e);
    w.SetOrder(e, o);
    w.Settle();
    benchmark::DoNotOptimize(w.ReadRun(g, e, o));
  }
}

template <int g>
void SqliteChange(benchmark::State& state) {
  World& w = Ready();
  for (auto _ : state) {
    Natural e = Changed(w), o = NewOrder(w, e);
    w.orderof[e] = o;
    w.SqliteSetOrder(e, o);
    benchmark::DoNotOptimize(w.SqliteRun(g, e, o));
  }
}

// Lookups at order values spread over the whole range.
Natural Probe(benchmark::State& state, Natural& i) { return 1 + Natural((uint64_t(++i) * 7793u) % VALUES); }

void EqualLookup(benchmark::State& state) {
  World& w = Ready();
  Natural i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(w.EqualRun(Probe(state, i)));
}
void SqliteEqualLookup(benchmark::State& state) {
  World& w = Ready();
  Natural i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(w.SqliteRun(ONE, 1, Probe(state, i)));
}
template <bool ascending>
void SearchLookup(benchmark::State& state) {
  World& w = Ready();
  Natural i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(w.Search(ascending, Probe(state, i)));
}
template <bool ascending>
void SqliteSearchLookup(benchmark::State& state) {
  World& w = Ready();
  Natural i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(w.SqliteSearch(ascending, Probe(state, i)));
}

BENCHMARK_TEMPLATE(ViewBuild, MANY)
    ->Name("ViewBuild1000Groups")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(2));
BENCHMARK_TEMPLATE(SqliteBuild, MANY)
    ->Name("SqliteBuild1000Groups")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(2));
BENCHMARK_TEMPLATE(ViewBuild, ONE)->Name("ViewBuildOneGroup")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));
BENCHMARK_TEMPLATE(SqliteBuild, ONE)
    ->Name("SqliteBuildOneGroup")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(2));
BENCHMARK(ViewFirstChange)
    ->Name("ViewFirstChange100000AGroup")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(10));
BENCHMARK_TEMPLATE(ViewChange, TEN)
    ->Name("ViewChange100000AGroup")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(50));
BENCHMARK_TEMPLATE(SqliteChange, TEN)->Name("SqliteChange100000AGroup")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(ViewChange, ONE)
    ->Name("ViewChange1000000AGroup")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(50));
BENCHMARK_TEMPLATE(SqliteChange, ONE)->Name("SqliteChange1000000AGroup")->Unit(benchmark::kMicrosecond);
// The lookups are timed warm, both sides alike: a view makes the search keys
// of its long runs over its first lookups (a run after one search for every
// 64 of its elements), SQLite's index was made with its table.
void Warm(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond)->MinWarmUpTime(BenchWarmUp(2)); }
BENCHMARK(EqualLookup)->Apply(Warm);
BENCHMARK(SqliteEqualLookup)->Apply(Warm);
BENCHMARK_TEMPLATE(SearchLookup, true)->Name("SearchAfter")->Apply(Warm);
BENCHMARK_TEMPLATE(SqliteSearchLookup, true)->Name("SqliteSearchAfter")->Apply(Warm);
BENCHMARK_TEMPLATE(SearchLookup, false)->Name("SearchBefore")->Apply(Warm);
BENCHMARK_TEMPLATE(SqliteSearchLookup, false)->Name("SqliteSearchBefore")->Apply(Warm);

}  // namespace

int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
