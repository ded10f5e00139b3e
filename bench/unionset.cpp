// The union and the intersect bag against SQLite in memory, on the same
// data in the same run: two lists of 500,000 elements each, half of them
// shared. The union bag's group holds both lists; the intersect bag joins
// one bag holding the first list with one holding the second at the same
// key. First read: every result from scratch after a commit, stepped like
// the main loop (Depend::Step until nothing is pending) until Find answers,
// then walked to the end; against SELECT ... UNION / INTERSECT. Re-read:
// one element inserted into the first list, the engine stepped until idle
// and the result walked again; against the same insert and the query run
// again. First insert: the first change after a first read, timed apart
// (the read's parts are walked again), ten times from scratch, with the
// worst of the ten, and apart the worst of the insert and the steps until
// idle before the walk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engineworld.h"
#include "events/depend.h"
#include "main/run.h"
#include "objects/conholdr.h"
#include "objects/freeba.h"
#include "objects/intersba.h"
#include "objects/unibag.h"
#include "persist/store.h"
#include "runtime/freeba.h"
#include "runtime/holderrt.h"
#include "runtime/intersba_e.h"
#include "runtime/jobpick.h"
#include "runtime/unibag_e.h"
#include "sqlitecheck.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"

namespace {

const Natural LIST = BenchSize<Natural>(500000, 5000);

class World {
 public:
  World() {
    dir = BenchEngine_Start("unionset", 79);
    frame = new AutoUnlocker<String>();
    JobPick_Seed(1);
    natrt = naturalholder.RunTime().Get();
    nat = natrt;
    Re<Holder> h(naturalholder);
    groups = new FreeBag(h, h, "Groups");
    lists = new FreeBag(h, h, "Lists");
    first = new FreeBag(h, h, "First");
    second = new FreeBag(h, h, "Second");
    BenchSqlite_Check(sqlite3_open(":memory:", &db), db);
    Exec("CREATE TABLE a (e INTEGER PRIMARY KEY)");
    Exec("CREATE TABLE b (e INTEGER PRIMARY KEY)");
    Exec("BEGIN");
    sqlite3_stmt* inserta = Prepare("INSERT INTO a VALUES (?)");
    sqlite3_stmt* insertb = Prepare("INSERT INTO b VALUES (?)");
    Rt(*groups).Insert(N(1), N(1));
    Rt(*groups).Insert(N(2), N(1));
    // The first list holds 1 .. LIST, the second LIST / 2 + 1 .. LIST * 3 / 2.
    for (Natural e = 1; e <= LIST; e++) {
      Rt(*lists).Insert(N(e), N(1));
      Rt(*first).Insert(N(e), N(1));
      Bind(inserta, e);
      Natural f = e + LIST / 2;
      Rt(*lists).Insert(N(f), N(2));
      Rt(*second).Insert(N(f), N(1));
      Bind(insertb, f);
      if (e % 65536 == 0) Commit();
    }
    sqlite3_finalize(inserta);
    sqlite3_finalize(insertb);
    Exec("COMMIT");
    Commit();
    unionquery = Prepare("SELECT COUNT(*) FROM (SELECT e FROM a UNION SELECT e FROM b)");
    intersectquery = Prepare("SELECT COUNT(*) FROM (SELECT e FROM a INTERSECT SELECT e FROM b)");
    insertrow = Prepare("INSERT INTO a VALUES (?)");
    MakeBags();
  }
  ~World() {
    sqlite3_finalize(unionquery);
    sqlite3_finalize(intersectquery);
    sqlite3_finalize(insertrow);
    sqlite3_close(db);
    DropBags();
    Commit();
    for (FreeBag* b : {groups, lists, first, second}) {
      delete b->RunTime().Get();
      delete b;
    }
    delete natrt;
    delete frame;
    BenchEngine_Stop(dir);
  }

  void MakeBags() {
    unionbag = new UnionBag(Re<Bag>(*groups), Re<Bag>(*lists), "Union");
    intersect = new IntersectBag(Re<Bag>(*first), Re<Bag>(*second), true, "Intersect");
  }
  void DropBags() {
    for (Bag* b : {static_cast<Bag*>(unionbag), static_cast<Bag*>(intersect)}) {
      if (b->RunTimeCount()) delete b->RunTime().Get();
      delete b;
    }
  }
  void Commit() { BenchEngine_Commit(); }
  void Settle() {
    while (Depend::Step(0)) {
    }
  }
  // Group 1 walked to the end, asked again after steps while pending.
  uint64_t Read(Bag& bag) {
    BagRunTime& rt = Rt(bag);
    for (int i = 0; i < 100000; i++) {
      BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
      if (found.first.second.Pending()) {
        delete found.second;
        Settle();
        continue;
      }
      uint64_t count = found.first.first ? 1 : 0;
      if (found.second)
        while (found.second->StepNext(Recno_Ref()).first) count++;
      delete found.second;
      return count;
    }
    abort();
  }
  void InsertOne(Natural e) {
    Rt(*lists).Insert(N(e), N(1));
    Rt(*first).Insert(N(e), N(1));
    sqlite3_reset(insertrow);
    sqlite3_bind_int64(insertrow, 1, e);
    BenchSqlite_Check(sqlite3_step(insertrow), db);
  }
  uint64_t Query(sqlite3_stmt* s) {
    sqlite3_reset(s);
    BenchSqlite_Check(sqlite3_step(s), db);
    return uint64_t(sqlite3_column_int64(s, 0));
  }

  Recno_Ref N(Natural v) { return nat->CreateNatural(v); }
  static BagRunTime& Rt(Bag& bag) { return *bag.RunTime().Get(); }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder naturalholder;
  HolderRunTime* natrt = nullptr;
  HolderRunTime_Base* nat = nullptr;
  FreeBag *groups = nullptr, *lists = nullptr, *first = nullptr, *second = nullptr;
  UnionBag* unionbag = nullptr;
  IntersectBag* intersect = nullptr;
  sqlite3* db = nullptr;
  sqlite3_stmt *unionquery = nullptr, *intersectquery = nullptr, *insertrow = nullptr;
  Natural next = LIST * 2;

 private:
  void Exec(const char* sql) { BenchSqlite_Exec(db, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return BenchSqlite_Prepare(db, sql); }
  void Bind(sqlite3_stmt* s, Natural a) {
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, a);
    BenchSqlite_Check(sqlite3_step(s), db);
  }
};

World* world = nullptr;
World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

Bag& Of(World& w, bool isunion) {
  return isunion ? static_cast<Bag&>(*w.unionbag) : static_cast<Bag&>(*w.intersect);
}

// The result from scratch: new run-times after a commit.
template <bool isunion>
void BagFirstRead(benchmark::State& state) {
  World& w = TheWorld();
  uint64_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.DropBags();
    w.Commit();
    w.MakeBags();
    state.ResumeTiming();
    benchmark::DoNotOptimize(count = w.Read(Of(w, isunion)));
  }
  state.counters["elements"] = benchmark::Counter(double(count));
}

template <bool isunion>
void SqliteFirstRead(benchmark::State& state) {
  World& w = TheWorld();
  uint64_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(count = w.Query(isunion ? w.unionquery : w.intersectquery));
  state.counters["elements"] = benchmark::Counter(double(count));
}

// One element inserted into the first list, steps until idle, the result
// walked again.
template <bool isunion>
void BagReRead(benchmark::State& state) {
  World& w = TheWorld();
  w.Read(Of(w, isunion));
  w.Settle();
  for (auto _ : state) {
    w.InsertOne(w.next++);
    w.Settle();
    benchmark::DoNotOptimize(w.Read(Of(w, isunion)));
  }
}

// Fresh bags after a commit, the result read once and the engine idle;
// then one element inserted, steps until idle and the result walked again.
template <bool isunion>
void BagFirstInsert(benchmark::State& state) {
  World& w = TheWorld();
  double worst = 0, worstsettled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.DropBags();
    w.Commit();
    w.MakeBags();
    w.Read(Of(w, isunion));
    w.Settle();
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    w.InsertOne(w.next++);
    w.Settle();
    std::chrono::duration<double, std::milli> settled = std::chrono::steady_clock::now() - started;
    benchmark::DoNotOptimize(w.Read(Of(w, isunion)));
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    worst = std::max(worst, took.count());
    worstsettled = std::max(worstsettled, settled.count());
  }
  state.counters["worst_ms"] = worst;
  // The insert and the steps until idle alone, without the walk.
  state.counters["worst_settled_ms"] = worstsettled;
}

template <bool isunion>
void SqliteReRead(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    w.InsertOne(w.next++);
    benchmark::DoNotOptimize(w.Query(isunion ? w.unionquery : w.intersectquery));
  }
}

BENCHMARK_TEMPLATE(BagFirstRead, true)->Name("UnionFirstRead")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK_TEMPLATE(SqliteFirstRead, true)->Name("SqliteUnionFirstRead")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BagFirstRead, false)
    ->Name("IntersectFirstRead")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(3));
BENCHMARK_TEMPLATE(SqliteFirstRead, false)->Name("SqliteIntersectFirstRead")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BagFirstInsert, true)
    ->Name("UnionFirstInsert")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchIterations(10));
BENCHMARK_TEMPLATE(BagReRead, true)->Name("UnionReRead")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));
BENCHMARK_TEMPLATE(SqliteReRead, true)->Name("SqliteUnionReRead")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BagReRead, false)->Name("IntersectReRead")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));
BENCHMARK_TEMPLATE(SqliteReRead, false)->Name("SqliteIntersectReRead")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
