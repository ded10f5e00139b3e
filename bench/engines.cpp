// The incremental engines against SQLite in memory, on the same data in the
// same run: 1,000,000 elements of a permanent bag (a free bag) in 1,000
// groups, each element with a number (one data segment per element). A
// categorizer whose definition yields the sorted (number, element) pairs of
// a group, and splitting columns for the count and the sum of the numbers.
// Cold: every group computed after a commit, against
// SELECT g, COUNT(*), SUM(v) FROM t GROUP BY g. Incremental: one element
// inserted or one number changed, the engine stepped until idle and the
// group's pairs, count and sum read, against the same change in SQLite
// with the GROUP BY run again (and, for reference, an indexed query of the
// one group). The counters give the elements walked per update.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engineworld.h"
#include "events/depend.h"
#include "main/run.h"
#include "objects/bldholdr.h"
#include "objects/conholdr.h"
#include "objects/freeba.h"
#include "persist/store.h"
#include "runtime/categori.h"
#include "runtime/freeba.h"
#include "runtime/holderrt.h"
#include "runtime/jobpick.h"
#include "runtime/secbag.h"
#include "runtime/splittco.h"
#include "sqlitecheck.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"

namespace {

// Element numbers start at 1 and reach ELEMENTS after setup. InsertOne continues past it through
// World::next, and numbers grows to fit.
const Natural ELEMENTS = BenchSize<Natural>(1000000, 10000);
// Element e belongs to group 1 + e % GROUPS, so the groups are 1 to 1,000. For example, element 1
// is in group 2 and element 1,000 in group 1.
constexpr Natural GROUPS = 1000;

typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> ElementsRt;

// The numbers of the elements, one data segment each.
struct Numbers {
  // Indexed by element number. Slot 0 is never filled, because elements start at 1.
  std::vector<Natural> values;
  // Runs parallel to values. Each slot holds the segment made by Depend::PutPrimary for that
  // element, and ChangeOne later marks it changed.
  std::vector<Depend_PrimarySegment> segments;
};
// A global so that NumberOf, called from inside the engines' callbacks, can reach the numbers
// without a World. The World constructor sets it, and its destructor deletes it and resets it to
// null.
Numbers* numbers = nullptr;
// Elements walked by the sum and the categorizer.
uint64_t walked = 0, walkedsum = 0;

// Reads the element's number and records the read of its segment with the dependency engine. That
// read ties every result computed from it to the segment that ChangeOne marks changed.
Natural NumberOf(const Recno_Ref& element) {
  Natural e = element->GetNatural();
  Depend::SegmentRead(numbers->segments[e]);
  return numbers->values[e];
}

// The sum column's value. Process adds one element's number, Combine adds a partial sum, and
// Reduce takes one away. Equal compares only the running sum.
struct NumberSum {
  struct Instance {
    HolderRunTime_Base* type = nullptr;
  };
  uint64_t sum = 0;
  bool Equal(const NumberSum& o) const { return sum == o.sum; }
  // Counts the element in both walked counters before adding its number. Each element gets a level
  // of 1.
  Level Process(Instance&, const Recno_Ref& e) {
    walked++;
    walkedsum++;
    sum += NumberOf(e);
    return Level(1);
  }
  void Combine(Instance&, const NumberSum& o) { sum += o.sum; }
  void Reduce(Instance&, const NumberSum& o) { sum -= o.sum; }
  // A zero sum gives an empty reference rather than a natural holding 0.
  Recno_Ref GetResult(Instance& i) const { return sum ? i.type->CreateNatural(Natural(sum)) : Recno_Ref(); }
};

// The categorizer's definition. It walks a group's elements in the bag and turns each one into a
// (number, element) pair record. NeedsSort asks the categorizer to keep the pairs sorted, and
// NeedsUnique lets equal pairs stay.
struct PairDefinition {
  BagRunTime_Base* elements = nullptr;
  HolderRunTime_Base* pairs = nullptr;
  HolderRunTime_Base* naturals = nullptr;

  bool NeedsSort() { return true; }
  bool NeedsUnique() { return false; }
  // Starts the walk in the bag at the group and the start position. The cursor's major part holds
  // the found element together with the bag's cursor for stepping, and the bag's level becomes the
  // level found.
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start) {
    BagRunTime_Found found = elements->Find(group, start.first);
    Categorizer_Cursor cursor;
    cursor.major = {found.first.first, found.second};
    return Categorizer_Found(found.first.second, cursor);
  }
  // Emits the pair for the element under the cursor, then builds the next cursor by moving the bag
  // cursor over from the given one and stepping it once.
  Categorizer_Step StepNext(Categorizer_Cursor& cursor) {
    walked++;
    Recno_Ref element = cursor.major.first;
    Recno_Ref record = pairs->CreateBuild(naturals->CreateNatural(NumberOf(element)), element);
    Categorizer_Cursor next;
    next.major.second = cursor.major.second;
    // The bag cursor is moved over, not shared, so the given cursor no longer holds it once the
    // step returns.
    cursor.major.second = nullptr;
    Level level(1);
    // With no bag cursor left, next keeps an empty element and level 1, which ends the walk.
    if (next.major.second) {
      Recno_Level step = next.major.second->StepNext(Recno_Ref());
      next.major.first = step.first;
      level = step.second;
    }
    return Categorizer_Step(record, Categorizer_Found(level, next));
  }
};

typedef SplittingColumn<CountColumn_Value, BagRunTime_Base> CountEngine;
typedef SplittingColumn<NumberSum, BagRunTime_Base> SumEngine;
typedef Categorizer<PairDefinition> PairEngine;

// Owns both sides of the comparison: the engine runtime with its bag, holders and engines, and the
// in-memory SQLite table with its prepared statements. It is built on first use by TheWorld and
// deleted by BenchEngine_Main after the runs.
class World {
 public:
  World() {
    dir = BenchEngine_Start("engines", 79);
    frame = new AutoUnlocker<String>();
    JobPick_Seed(1);
    pair = new BuildHolder(Re<Holder>(naturalholder), Re<Holder>(naturalholder));
    natrt = naturalholder.RunTime().Get();
    pairrt = pair->RunTime().Get();
    nat = natrt;
    pairs = pairrt;
    bag = new FreeBag(Re<Holder>(naturalholder), Re<Holder>(naturalholder), "Elements");
    elements = static_cast<ElementsRt*>(bag->RunTime().Get());

    // The numbers exist before the loop, because each insert into the bag can lead to reads
    // through NumberOf.
    numbers = new Numbers();
    numbers->values.resize(ELEMENTS + 2);
    numbers->segments.resize(ELEMENTS + 2);
    BenchSqlite_Check(sqlite3_open(":memory:", &db), db);
    Exec("CREATE TABLE t (e INTEGER PRIMARY KEY, g INTEGER, v INTEGER)");
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO t VALUES (?, ?, ?)");
    for (Natural e = 1; e <= ELEMENTS; e++) {
      // For example, e = 1 gives group 2 and number 1 + 7919 % 1000 = 920. Numbers fall in the
      // range 1 to 1,000.
      Natural g = 1 + e % GROUPS, v = 1 + (e * 7919u) % 1000u;
      numbers->values[e] = v;
      numbers->segments[e] = Depend::PutPrimary(false);
      elements->Insert(nat->CreateNatural(e), nat->CreateNatural(g));
      Bind3(insert, e, g, v);
      // The engine side is committed as a flush would be every 65,536 elements. The SQLite inserts
      // stay in one transaction until the COMMIT below.
      if (e % 65536 == 0) Commit();
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    // The index on g serves the one-group query that OneGroup runs.
    Exec("CREATE INDEX tg ON t (g)");
    Commit();
    groupby = Prepare("SELECT g, COUNT(*), SUM(v) FROM t GROUP BY g");
    onegroup = Prepare("SELECT COUNT(*), SUM(v) FROM t WHERE g = ?");
    insertrow = Prepare("INSERT INTO t VALUES (?, ?, ?)");
    update = Prepare("UPDATE t SET v = ? WHERE e = ?");
    // The engines are made last, over the complete bag.
    MakeEngines();
  }
  // The statements are finalized before the database is closed. The engines are dropped and
  // committed before the runtimes they use are deleted.
  ~World() {
    sqlite3_finalize(groupby);
    sqlite3_finalize(onegroup);
    sqlite3_finalize(insertrow);
    sqlite3_finalize(update);
    sqlite3_close(db);
    DropEngines();
    Commit();
    delete elements;
    delete bag;
    delete pairrt;
    delete natrt;
    delete pair;
    delete numbers;
    numbers = nullptr;
    delete frame;
    BenchEngine_Stop(dir);
  }

  // Count, sum and categorizer all take groups from the elements bag, using the natural holder for
  // groups and results. The categorizer's definition is attached after construction.
  void MakeEngines() {
    CountColumn_Instance ci{nat, elements};
    count = new CountEngine(ci, elements, true, nat, nat, "Count");
    sum = new SumEngine(NumberSum::Instance{nat}, elements, true, nat, nat, "Sum");
    cat = new PairEngine(nat, {nat, nullptr}, pairs, true, "Pairs");
    cat->definition = PairDefinition{elements, pairs, nat};
  }
  void DropEngines() {
    delete cat;
    delete sum;
    delete count;
  }

  void Commit() { BenchEngine_Commit(); }

  // Count, sum and (with pairs) the number of pairs of one group through
  // the engines.
  uint64_t ReadGroup(Natural g, bool withpairs = true) {
    // The group key is made the same way as when the elements were inserted.
    Recno_Ref group = nat->CreateNatural(g);
    uint64_t total = 0;
    // A read may come back pending while the engine still has work. Each pending try is simply
    // asked again, and after 1,000 pending tries the program aborts.
    for (int i = 0; i < 1000; i++) {
      Recno_Level c = count->Get(group);
      Recno_Level s = sum->Get(group);
      if (!withpairs) {
        // Without pairs, only the count and the sum must be ready. The result is their total.
        if (c.second.Pending() || s.second.Pending()) continue;
        return c.first->GetNatural() + s.first->GetNatural();
      }
      PersistentBag_ComplexCursor cursor;
      // Starts the categorizer's walk over the group from its first pair. The cursor carries the
      // walk on for StepNext.
      Recno_Level first = cat->Find(group, Recno_Ref(), cursor, false, true);
      if (c.second.Pending() || s.second.Pending() || first.second.Pending()) continue;
      total = c.first->GetNatural() + s.first->GetNatural();
      // Adds one for every pair, counting the first pair too, so a full group adds its element
      // count a second time.
      for (Recno_Ref r = first.first; r; r = cat->StepNext(cursor)) total++;
      return total;
    }
    abort();
  }
  uint64_t ReadAllGroups(bool withpairs = true) {
    uint64_t total = 0;
    // With every group read, the total covers every element across the 1,000 groups.
    for (Natural g = 1; g <= GROUPS; g++) total += ReadGroup(g, withpairs);
    return total;
  }

  // The same change on both sides.
  void InsertOne(Natural e) {
    // Uses the same group and number formulas as the constructor, so the new element's data
    // matches what SQLite gets.
    Natural g = 1 + e % GROUPS, v = 1 + (e * 7919u) % 1000u;
    // Elements past the initial range grow both vectors together, keeping values and segments
    // parallel.
    if (e >= numbers->values.size()) {
      numbers->values.resize(e + 1);
      numbers->segments.resize(e + 1);
    }
    numbers->values[e] = v;
    numbers->segments[e] = Depend::PutPrimary(false);
    elements->Insert(nat->CreateNatural(e), nat->CreateNatural(g));
    Bind3(insertrow, e, g, v);
  }
  void ChangeOne(Natural e) {
    // Moves the number by 500 within 1 to 1,000. For example, 920 becomes 1 + 1420 % 1000 = 421.
    Natural v = numbers->values[e] = 1 + (numbers->values[e] + 500) % 1000;
    // Marks the segment read by NumberOf changed, so the sum and the pairs that read this element
    // are recalculated on the following Settle.
    Depend::PrimaryChanged(numbers->segments[e]);
    sqlite3_reset(update);
    sqlite3_bind_int64(update, 1, v);
    sqlite3_bind_int64(update, 2, e);
    BenchSqlite_Check(sqlite3_step(update), db);
  }
  void Settle() {
    // Steps the dependency engine until Depend::Step reports nothing left, so the next read finds
    // no pending work.
    while (Depend::Step(0)) {
    }
  }

  uint64_t GroupBy() { return BenchSqlite_GroupByTotal(groupby); }
  uint64_t OneGroup(Natural g) { return BenchSqlite_OneGroupTotal(db, onegroup, g); }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder naturalholder;
  BuildHolder* pair = nullptr;
  HolderRunTime* natrt = nullptr;
  HolderRunTime* pairrt = nullptr;
  HolderRunTime_Base* nat = nullptr;
  HolderRunTime_Base* pairs = nullptr;
  FreeBag* bag = nullptr;
  ElementsRt* elements = nullptr;
  CountEngine* count = nullptr;
  SumEngine* sum = nullptr;
  PairEngine* cat = nullptr;
  sqlite3* db = nullptr;
  sqlite3_stmt *groupby = nullptr, *onegroup = nullptr, *insertrow = nullptr, *update = nullptr;
  // The next element number to insert. It is shared by every insert benchmark in the run.
  Natural next = ELEMENTS + 1;

 private:
  void Exec(const char* sql) { BenchSqlite_Exec(db, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return BenchSqlite_Prepare(db, sql); }
  // Resets the statement before binding so it can be reused, then runs it once.
  void Bind3(sqlite3_stmt* s, Natural a, Natural b, Natural c) {
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, a);
    sqlite3_bind_int64(s, 2, b);
    sqlite3_bind_int64(s, 3, c);
    BenchSqlite_Check(sqlite3_step(s), db);
  }
};

World* world = nullptr;
// Builds the world on first use. Every benchmark reuses it, so later ones see the changes left by
// earlier ones.
World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// Every group from scratch: the count and the sum, and with pairs the
// categorizer's sorted pairs too.
template <bool withpairs>
void EnginesCold(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    // Dropping, committing and remaking the engines is left out of the timing. Only the reads of
    // fresh engines are measured.
    state.PauseTiming();
    w.DropEngines();
    w.Commit();
    w.MakeEngines();
    // The counter is reset every iteration, so the reported count is the last iteration's walk.
    walked = 0;
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.ReadAllGroups(withpairs));
  }
  state.counters["walked"] = benchmark::Counter(double(walked));
}

void SqliteGroupByCold(benchmark::State& state) {
  World& w = TheWorld();
  // Everything timed is the full GROUP BY over the table as it stands.
  for (auto _ : state) benchmark::DoNotOptimize(w.GroupBy());
}

// One change on a random element, steps until idle, the group read; the
// engines are warm (every group computed once before).
// hot: every change in the same ten groups, so that each group's result is
// already cut into recalculated pieces (a walk from Find is cut only when
// the time slice runs out; its recalculation is cut by its work).
template <bool insert, bool hot>
void EnginesIncremental(benchmark::State& state) {
  World& w = TheWorld();
  // Warms the engines, reading every group once and settling, before the timed loop starts.
  w.ReadAllGroups();
  w.Settle();
  uint64_t updates = 0;
  walked = 0;
  walkedsum = 0;
  Natural e = 1;
  for (auto _ : state) {
    // A multiplicative generator over 1 to ELEMENTS. From e = 1 the next value is 1 + 48271 %
    // ELEMENTS, which is 48,272 with the full size.
    e = 1 + (e * 48271u) % ELEMENTS;
    // Hot targets are multiples of 100, so their groups are 1, 101, 201 and so on up to 901: ten
    // groups. With the full size, e = 12,345 gives 2,345 × 100 + 100 = 234,600, in group 601.
    Natural target = hot ? (e % (ELEMENTS / 100)) * 100 + 100 : e;
    // Inserts take a brand-new element from next, and changes use the chosen existing one.
    Natural changed = insert ? w.next++ : target;
    if (insert)
      w.InsertOne(changed);
    else
      w.ChangeOne(changed);
    w.Settle();
    // Reads only the changed element's group, including its pairs.
    benchmark::DoNotOptimize(w.ReadGroup(1 + changed % GROUPS));
    updates++;
  }
  // Guards against dividing by zero when no update ran.
  double n = double(updates ? updates : 1);
  state.counters["walked/update"] = benchmark::Counter(double(walked) / n);
  state.counters["sum walked/update"] = benchmark::Counter(double(walkedsum) / n);
}

template <bool insert>
void SqliteIncremental(benchmark::State& state) {
  World& w = TheWorld();
  // Starts its sequence from a different seed than the engine benchmarks, so the elements it picks
  // differ from theirs.
  Natural e = 7;
  for (auto _ : state) {
    e = 1 + (e * 48271u) % ELEMENTS;
    Natural changed = insert ? w.next++ : e;
    if (insert) {
      Natural g = 1 + changed % GROUPS;
      sqlite3_reset(w.insertrow);
      sqlite3_bind_int64(w.insertrow, 1, changed);
      sqlite3_bind_int64(w.insertrow, 2, g);
      sqlite3_bind_int64(w.insertrow, 3, 1);
      BenchSqlite_Check(sqlite3_step(w.insertrow), w.db);
    } else {
      sqlite3_reset(w.update);
      // Gives the element the number 1 + e % 1000 in the table only. The engines' numbers are left
      // as they are.
      sqlite3_bind_int64(w.update, 1, 1 + e % 1000);
      sqlite3_bind_int64(w.update, 2, e);
      BenchSqlite_Check(sqlite3_step(w.update), w.db);
    }
    // Reruns the full GROUP BY after each single change.
    benchmark::DoNotOptimize(w.GroupBy());
  }
}

template <bool insert>
void SqliteIncrementalOneGroup(benchmark::State& state) {
  World& w = TheWorld();
  // Uses another seed again. This variant reads back only the changed group, through the indexed
  // query.
  Natural e = 11;
  for (auto _ : state) {
    e = 1 + (e * 48271u) % ELEMENTS;
    Natural changed = insert ? w.next++ : e;
    if (insert) {
      sqlite3_reset(w.insertrow);
      sqlite3_bind_int64(w.insertrow, 1, changed);
      sqlite3_bind_int64(w.insertrow, 2, 1 + changed % GROUPS);
      sqlite3_bind_int64(w.insertrow, 3, 1);
      BenchSqlite_Check(sqlite3_step(w.insertrow), w.db);
    } else {
      sqlite3_reset(w.update);
      sqlite3_bind_int64(w.update, 1, 1 + e % 1000);
      sqlite3_bind_int64(w.update, 2, e);
      BenchSqlite_Check(sqlite3_step(w.update), w.db);
    }
    benchmark::DoNotOptimize(w.OneGroup(1 + changed % GROUPS));
  }
}

// Fixed iteration counts are set through BenchIterations. The order of registration is the order
// of the runs against the shared world.
BENCHMARK(SqliteGroupByCold)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(EnginesCold<false>)->Name("EnginesColdCountSum")->Iterations(BenchIterations(2))->Unit(benchmark::kMillisecond);
BENCHMARK(EnginesCold<true>)->Name("EnginesColdCountSumPairs")->Iterations(BenchIterations(2))->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteIncremental<false>)
    ->Name("SqliteChangeNumberGroupBy")
    ->Iterations(BenchIterations(20))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EnginesIncremental<false, false>)
    ->Name("EnginesChangeNumber")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EnginesIncremental<false, true>)
    ->Name("EnginesChangeNumberHot")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteIncrementalOneGroup<false>)
    ->Name("SqliteChangeNumberOneGroup")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteIncremental<true>)
    ->Name("SqliteInsertGroupBy")
    ->Iterations(BenchIterations(20))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EnginesIncremental<true, false>)
    ->Name("EnginesInsert")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteIncrementalOneGroup<true>)
    ->Name("SqliteInsertOneGroup")
    ->Iterations(BenchIterations(2000))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// After the runs, BenchEngine_Main deletes the world, which stops the engine and removes its
// directory.
int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
