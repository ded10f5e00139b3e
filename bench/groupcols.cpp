// The count column and the number sum column against SQLite in memory, on
// the same data in the same run: 1,000,000 elements of a free bag in 1,000
// groups, each element with a number in a free column. Cold: every group's
// count and sum read through fresh columns, stepped until nothing is
// pending, against SELECT g, COUNT(*), SUM(v) FROM t GROUP BY g.
// Incremental: one number changed (for the count, one element moved to
// another group), the dependency engine stepped until idle and every
// group, or the changed one, read again, against the same change in SQLite
// with the GROUP BY, or the one-group query, run again. Both sides' totals
// are checked equal once before timing.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engineworld.h"
#include "events/depend.h"
#include "main/run.h"
#include "objects/agrcolum.h"
#include "objects/conholdr.h"
#include "objects/countco.h"
#include "objects/freeba.h"
#include "objects/freeco.h"
#include "objects/nulcolum.h"
#include "objects/numberho.h"
#include "persist/store.h"
#include "runtime/columnrt.h"
#include "runtime/freeba.h"
#include "runtime/freeco.h"
#include "runtime/holderrt.h"
#include "runtime/jobpick.h"
#include "runtime/permanco.h"
#include "sqlitecheck.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"

namespace {

// Elements are numbered 1 to ELEMENTS, each in group 1 + e % GROUPS.
const Natural ELEMENTS = BenchSize<Natural>(1000000, 10000);
constexpr Natural GROUPS = 1000;

typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> ElementsRt;
// The value column's runtime is cast to this so that SetValue can Apply changes to it directly.
typedef ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>> ValuesRt;

class World {
 public:
  World() {
    dir = BenchEngine_Start("groupcols", 79);
    frame = new AutoUnlocker<String>();
    JobPick_Seed(1);
    nat = naturalholder.RunTime().Get();
    num = numberholder.RunTime().Get();
    bag = new FreeBag(Re<Holder>(naturalholder), Re<Holder>(naturalholder), "Elements");
    elements = static_cast<ElementsRt*>(bag->RunTime().Get());
    // A null column serves as the values column's default, so elements without a stored number
    // read through it.
    deflt = new NullColumn(Re<Holder>(naturalholder), Re<Holder>(numberholder), "Value_Default");
    value = new FreeColumn(Re<Column>(*deflt), "Value");
    values = static_cast<ValuesRt*>(value->RunTime().Get());
    // groupof and valueof mirror each element's group and number, indexed by element number with
    // slot 0 unused. Alter reads them to make the same change on both sides.
    groupof.resize(ELEMENTS + 1);
    valueof.resize(ELEMENTS + 1);

    BenchSqlite_Check(sqlite3_open(":memory:", &db), db);
    Exec("CREATE TABLE t (e INTEGER PRIMARY KEY, g INTEGER, v INTEGER)");
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO t VALUES (?, ?, ?)");
    for (Natural e = 1; e <= ELEMENTS; e++) {
      Natural g = 1 + e % GROUPS, v = 1 + (e * 7919u) % 1000u;
      groupof[e] = g;
      elements->Insert(nat->CreateNatural(e), nat->CreateNatural(g));
      // Stores the number in both the mirror and the value column before the row goes to SQLite.
      SetValue(e, v);
      sqlite3_reset(insert);
      sqlite3_bind_int64(insert, 1, e);
      sqlite3_bind_int64(insert, 2, g);
      sqlite3_bind_int64(insert, 3, v);
      BenchSqlite_Check(sqlite3_step(insert), db);
      // The engine side is committed every 65,536 elements, while the SQLite inserts stay in one
      // open transaction until COMMIT.
      if (e % 65536 == 0) Commit();
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    Exec("CREATE INDEX tg ON t (g)");
    Commit();
    groupby = Prepare("SELECT g, COUNT(*), SUM(v) FROM t GROUP BY g");
    onegroup = Prepare("SELECT COUNT(*), SUM(v) FROM t WHERE g = ?");
    update = Prepare("UPDATE t SET v = ? WHERE e = ?");
    move = Prepare("UPDATE t SET g = ? WHERE e = ?");
    // The columns are made over the full data.
    MakeColumns();
    // Checks once, before any timing, that the columns and the GROUP BY give the same total. A
    // mismatch aborts.
    if (ReadAll() != GroupBy()) {
      fprintf(stderr, "the columns and SQLite differ\n");
      abort();
    }
  }
  ~World() {
    // The statements are finalized before the database is closed.
    for (sqlite3_stmt* s : {groupby, onegroup, update, move}) sqlite3_finalize(s);
    sqlite3_close(db);
    DropColumns();
    Commit();
    delete values;
    delete elements;
    delete deflt->RunTime().Get();  // made for the values' default
    delete value;
    delete deflt;
    delete bag;
    delete num;
    delete nat;
    delete frame;
    BenchEngine_Stop(dir);
  }

  // Fresh columns, under new names: nothing of earlier ones is reused.
  void MakeColumns() {
    // The generation makes each set of names new, for example Count1 then Count2, so a remade
    // column takes nothing from an earlier one.
    generation++;
    count = new CountColumn(Re<Bag>(*bag), Re<Holder>(naturalholder), "Count" + std::to_string(generation));
    sum = new AgregateColumn<Number>(Re<Bag>(*bag), Re<Column>(*value), "Sum",
                                     "Sum" + std::to_string(generation));
    // Run starts each column's runtime, which ReadGroup then reads through RunTime.
    count->Run();
    sum->Run();
  }
  void DropColumns() {
    // Each column's runtime is deleted before the column itself.
    for (Column* c : {static_cast<Column*>(count), static_cast<Column*>(sum)}) {
      delete c->RunTime().Get();
      delete c;
    }
  }

  void Commit() { BenchEngine_Commit(); }
  void Settle() {
    while (Depend::Step(0)) {
    }
  }

  // A group's count plus its sum, asked again while pending.
  uint64_t ReadGroup(Natural g) {
    Recno_Ref group = nat->CreateNatural(g);
    // Pending reads are asked again up to 100,000 times before aborting.
    for (int i = 0; i < 100000; i++) {
      Recno_Level c = count->RunTime()->Get2(group, nullptr);
      Recno_Level s = sum->RunTime()->Get2(group, nullptr);
      if (c.second.Pending() || s.second.Pending()) continue;
      // An empty count or sum counts as zero. The sum's raw value is divided by Number::ONE before
      // it is added to the count.
      return (c.first ? c.first->GetNatural() : 0) +
             (s.first ? uint64_t(s.first->GetNumber().Raw() / Number::ONE) : 0);
    }
    abort();
  }
  uint64_t ReadAll() {
    uint64_t total = 0;
    for (Natural g = 1; g <= GROUPS; g++) total += ReadGroup(g);
    return total;
  }

  void SetValue(Natural e, Natural v) {
    valueof[e] = v;
    // Gives NOVERSION as the version and replaces the element's value with a new number.
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, num->CreateNumber(Number(v)));
    values->Apply(nat->CreateNatural(e), version, change);
  }
  // The same change on both sides, each side timed by its own benchmark;
  // the groups it touched.
  std::pair<Natural, Natural> Alter(benchmark::State& state, bool ismove, bool sqlitetimed, Natural e) {
    // A move goes to the next group and wraps around: group 2 goes to 3, and group 1,000 to 1. A
    // change keeps the group.
    Natural from = groupof[e], to = ismove ? 1 + from % GROUPS : from;
    // A move keeps the number. A change shifts it by 500 within 1 to 1,000, for example 920 to
    // 421.
    Natural v = ismove ? valueof[e] : 1 + (valueof[e] + 500) % 1000;
    // Only the side being benchmarked is timed. When SQLite is timed, the engine-side change is
    // paused.
    if (sqlitetimed) state.PauseTiming();
    if (ismove) {
      // A move is a removal from the old group followed by an insertion into the new one.
      elements->Remove(nat->CreateNatural(e), nat->CreateNatural(from));
      elements->Insert(nat->CreateNatural(e), nat->CreateNatural(to));
      groupof[e] = to;
    } else {
      SetValue(e, v);
    }
    // The timing switches over between the two sides, so the other side's statement runs untimed.
    if (sqlitetimed)
      state.ResumeTiming();
    else
      state.PauseTiming();
    if (ismove)
      Bind2(move, to, e);
    else
      Bind2(update, v, e);
    if (!sqlitetimed) state.ResumeTiming();
    // For a change, both groups are the same, so the callers read that group twice.
    return {from, to};
  }

  uint64_t GroupBy() { return BenchSqlite_GroupByTotal(groupby); }
  uint64_t OneGroup(Natural g) { return BenchSqlite_OneGroupTotal(db, onegroup, g); }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder naturalholder;
  NumberHolder numberholder;
  HolderRunTime_Base* nat = nullptr;
  HolderRunTime_Base* num = nullptr;
  FreeBag* bag = nullptr;
  ElementsRt* elements = nullptr;
  NullColumn* deflt = nullptr;
  FreeColumn* value = nullptr;
  ValuesRt* values = nullptr;
  CountColumn* count = nullptr;
  AgregateColumn<Number>* sum = nullptr;
  int generation = 0;
  std::vector<Natural> groupof, valueof;
  sqlite3* db = nullptr;
  sqlite3_stmt *groupby = nullptr, *onegroup = nullptr, *update = nullptr, *move = nullptr;

 private:
  void Exec(const char* sql) { BenchSqlite_Exec(db, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return BenchSqlite_Prepare(db, sql); }
  void Bind2(sqlite3_stmt* s, Natural a, Natural b) {
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, a);
    sqlite3_bind_int64(s, 2, b);
    BenchSqlite_Check(sqlite3_step(s), db);
  }
};

World* world = nullptr;
World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// Dropping, committing and remaking the columns is left untimed, so only the reads of fresh
// columns are measured.
void ColumnsCold(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.DropColumns();
    w.Commit();
    w.MakeColumns();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.ReadAll());
  }
}

void SqliteCold(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) benchmark::DoNotOptimize(w.GroupBy());
}

// One change (move: an element to the next group; else a new number), the
// engine stepped until idle, then every group (all) or the changed ones read.
template <bool move, bool all>
void ColumnsIncremental(benchmark::State& state) {
  World& w = TheWorld();
  // Reads every group once and settles, so the loop starts from computed columns.
  w.ReadAll();
  w.Settle();
  Natural e = 1;
  for (auto _ : state) {
    e = 1 + (e * 48271u) % ELEMENTS;
    // The false flag times the engine side of the change and pauses SQLite's.
    std::pair<Natural, Natural> groups = w.Alter(state, move, false, e);
    w.Settle();
    if (all)
      benchmark::DoNotOptimize(w.ReadAll());
    else
      benchmark::DoNotOptimize(w.ReadGroup(groups.first) + w.ReadGroup(groups.second));
  }
  // After the run, both sides must still agree. Otherwise the benchmark is marked with an error.
  if (w.ReadAll() != w.GroupBy()) state.SkipWithError("the columns and SQLite differ");
}

template <bool move, bool all>
void SqliteIncremental(benchmark::State& state) {
  World& w = TheWorld();
  // Uses a different seed than ColumnsIncremental, so other elements are changed. Both sides still
  // get every change through Alter.
  Natural e = 7;
  for (auto _ : state) {
    e = 1 + (e * 48271u) % ELEMENTS;
    // The true flag times SQLite's side of the change and pauses the engine's.
    std::pair<Natural, Natural> groups = w.Alter(state, move, true, e);
    if (all)
      benchmark::DoNotOptimize(w.GroupBy());
    else
      benchmark::DoNotOptimize(w.OneGroup(groups.first) + w.OneGroup(groups.second));
  }
}

// Registration order is run order, and every benchmark works on the one shared world.
BENCHMARK(SqliteCold)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnsCold)->Iterations(BenchIterations(2))->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnsIncremental<false, true>)
    ->Name("ColumnsChangeReadAll")
    ->Iterations(BenchIterations(20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteIncremental<false, true>)
    ->Name("SqliteChangeGroupBy")
    ->Iterations(BenchIterations(20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnsIncremental<false, false>)
    ->Name("ColumnsChangeReadOne")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteIncremental<false, false>)
    ->Name("SqliteChangeOneGroup")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ColumnsIncremental<true, true>)
    ->Name("ColumnsMoveReadAll")
    ->Iterations(BenchIterations(20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteIncremental<true, true>)
    ->Name("SqliteMoveGroupBy")
    ->Iterations(BenchIterations(20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnsIncremental<true, false>)
    ->Name("ColumnsMoveReadTwo")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteIncremental<true, false>)
    ->Name("SqliteMoveTwoGroups")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// BenchEngine_Main deletes the world after the runs, which stops the engine and removes its
// directory.
int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
