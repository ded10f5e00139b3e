// The permanent bag and column against SQLite, same data, same process:
// - 1,000,000 (group, element) naturals in 1,000 groups inserted one by one
//   through InsertRemove and synced to disk, against inserts into an
//   indexed table in one transaction with a synced commit; store items
//   written per insert and bytes per element of both files;
// - Find at random (group, start) pairs with the value slots cold (dropped
//   before every find) and warm, against an indexed SELECT ... LIMIT 1;
// - a free column over 1,000,000 records: first reads, reads from the value
//   slots and changing writes, against point SELECT and UPDATE by primary key
//   of an in-memory table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engineworld.h"
#include "events/depend.h"
#include "main/run.h"
#include "persist/store.h"
#include "runtime/conholdr.h"
#include "runtime/freeco.h"
#include "runtime/permanba.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"

namespace {

const size_t PAIRS = BenchSize<size_t>(1000000, 10000);
// With 1,000,000 pairs, each of the 1,000 groups gets 1,000 pairs.
constexpr Natural GROUPS = 1000;
const size_t FINDS = BenchSize<size_t>(100000, 1000);
const size_t RECORDS = BenchSize<size_t>(1000000, 10000);

struct Pair {
  Natural group, element;
};

// Distinct pairs, about 1,000 per group, in random order.
const std::vector<Pair>& Pairs() {
  // Built once and shared by every benchmark. Pair i goes to group 1 + i % 1000, and its element
  // is drawn from the 16-wide band starting at 1 + (i / 1000) * 16. For example, i = 2500 gives
  // group 501 and an element in 33..48. Within one group, i / 1000 differs from pair to pair, so
  // no two pairs repeat. Fixed seeds make each run identical.
  static std::vector<Pair> pairs = [] {
    std::vector<Pair> p;
    p.reserve(PAIRS);
    std::mt19937 rng(5);
    for (size_t i = 0; i < PAIRS; i++)
      p.push_back(Pair{1 + Natural(i % GROUPS), 1 + Natural(i / GROUPS) * 16 + rng() % 16});
    std::shuffle(p.begin(), p.end(), rng);
    return p;
  }();
  return pairs;
}

// Groups 1..1000 and starts 1..16000 span the elements Pairs makes at full size (up to 1 + 999 *
// 16 + 15 = 16000). A braced list evaluates its two rng() calls left to right.
const std::vector<Pair>& Starts() {
  static std::vector<Pair> starts = [] {
    std::vector<Pair> s;
    std::mt19937 rng(9);
    for (size_t i = 0; i < FINDS; i++)
      s.push_back(Pair{1 + Natural(rng() % GROUPS), 1 + Natural(rng() % 16000)});
    return s;
  }();
  return starts;
}

// Reports itself as free, and routes SetValue to InsertRemove with recno as the element.
class BenchBag : public PermanentBag {
 public:
  using PermanentBag::PermanentBag;
  bool IsFree() override { return true; }
  void SetValue(const Recno_Ref& group, const Recno_Ref& recno, bool clear) override {
    InsertRemove(recno, group, clear);
  }
};

class BenchColumn : public FreeColumn_Base {
 public:
  using FreeColumn_Base::FreeColumn_Base;
  // A record never written reads as a null Recno_Ref.
  Recno_Ref CalculateDefault(const Recno_Ref&) override { return Recno_Ref(); }
};

// A data file in a directory of its own and a running engine.
class World {
 public:
  World() {
    dir = BenchEngine_Start("perbag", 91);
    frame = new AutoUnlocker<String>();
    naturals = new ConstantHolder_Adaptor();
  }
  // Bag and column go first, then a commit, then the holder and the frame; the engine stops last.
  ~World() {
    delete bag;
    delete column;
    Commit();
    delete naturals;
    delete frame;
    BenchEngine_Stop(dir);
  }
  // The frame is deleted before the commit and a new one is made after it, so no frame spans a
  // commit.
  void Commit() {
    delete frame;
    BenchEngine_Commit();
    frame = new AutoUnlocker<String>();
  }
  // After the commit, SyncAll forces the stores to disk, which InsertRemove times against SQLite's
  // synced commit.
  void Sync() {
    Commit();
    Store_Flushable::SyncAll();
  }
  // The data file's length and the bytes its blocks take on disk.
  uint64_t DataFileBytes(bool ondisk) const {
    uint64_t size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("primary.", 0) != 0) continue;
      struct stat st;
      if (stat(entry.path().c_str(), &st) == 0)
        size += ondisk ? uint64_t(st.st_blocks) * 512 : uint64_t(st.st_size);
    }
    return size;
  }
  Recno_Ref N(Natural n) { return naturals->CreateNatural(n); }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder_Adaptor* naturals = nullptr;
  BenchBag* bag = nullptr;
  BenchColumn* column = nullptr;
};

struct Sqlite {
  sqlite3* db = nullptr;
  std::string path;
  explicit Sqlite(const std::string& file) : path(file) {
    sqlite3_open(file.c_str(), &db);
    Exec("PRAGMA synchronous=FULL");
  }
  ~Sqlite() { sqlite3_close(db); }
  void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
  // The bag's table holding every pair, written in one transaction.
  void FillBag() {
    // The primary key (g, e) is the table's only index. With WITHOUT ROWID, the rows themselves
    // are stored in that key's order.
    Exec("CREATE TABLE bag(g INTEGER, e INTEGER, PRIMARY KEY(g, e)) WITHOUT ROWID");
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT OR IGNORE INTO bag VALUES(?, ?)");
    for (const Pair& p : Pairs()) {
      sqlite3_bind_int64(insert, 1, p.group);
      sqlite3_bind_int64(insert, 2, p.element);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
};

// Commits after inserts 65536, 131072 and so on (i % 65536 == 65535).
void InsertAll(World& w) {
  w.bag = new BenchBag(w.naturals, w.naturals, "Bench");
  for (size_t i = 0; i < PAIRS; i++) {
    const Pair& p = Pairs()[i];
    w.bag->InsertRemove(w.N(p.element), w.N(p.group), false);
    if (i % 65536 == 65535) w.Commit();  // the general pool is emptied at commits
  }
}

// A fresh World each iteration, so each timing covers the engine start, every insert, the sync and
// the teardown. The size counters are read with timing paused.
void InsertRemove(benchmark::State& state) {
  for (auto _ : state) {
    World w;
    InsertAll(w);
    w.Sync();
    state.PauseTiming();
    state.counters["bytes_per_element"] = double(w.DataFileBytes(false)) / PAIRS;
    state.counters["disk_bytes_per_element"] = double(w.DataFileBytes(true)) / PAIRS;
    state.counters["arena_bytes_per_element"] = double(Store_primary.data->allocatedsize) / PAIRS;
    state.ResumeTiming();
  }
}

// The inner scope closes the database before its size is read; mkdtemp rewrites the pattern in
// place to name the new directory.
void SqliteInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::string pattern = BenchTempPattern("vyl-bench-sqlite-");
    std::string dir = mkdtemp(pattern.data());
    {
      Sqlite s(dir + "/bag.db");
      s.FillBag();
    }
    state.PauseTiming();
    state.counters["bytes_per_element"] = double(std::filesystem::file_size(dir + "/bag.db")) / PAIRS;
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
}

// Store items written per insert: each InsertRemove writes back the items
// its path visited; counted on a sample of inserts into a filled bag.
void ItemsPerInsert(benchmark::State& state) {
  // Elements from 2,000,000 up can never be among the filled pairs, whose elements stay at or
  // below 16,000. Each insert builds a cache for its group, writes one element through
  // Engine::Set, counts the cache's items and releases it.
  World w;
  InsertAll(w);
  w.Commit();
  std::mt19937 rng(2);
  uint64_t items = 0, inserts = 0;
  for (auto _ : state) {
    Natural group = 1 + Natural(rng() % GROUPS);
    Natural element = 2000000 + Natural(rng());
    PermanentBag::Cache cache(*w.bag, w.N(group), 0);
    Sorted00 one;
    one.push_back(w.N(element));
    w.bag->Engine::Set(cache, one, false, false, nullptr, false, 0);
    items += cache.cache.size();
    inserts++;
    cache.Release();
  }
  state.counters["items_per_insert"] = double(items) / double(inserts);
}

// Cold drops the value slots before every find. Warm runs every find once untimed. found adds up
// over all iterations, so the counter is a total, not a per-iteration figure.
void Find(benchmark::State& state, bool warm) {
  World w;
  InsertAll(w);
  w.Commit();
  std::vector<Recno_Ref> groups, starts;
  for (const Pair& p : Starts()) {
    groups.push_back(w.N(p.group));
    starts.push_back(w.N(p.element));
  }
  uint64_t found = 0;
  if (warm)
    for (size_t i = 0; i < FINDS; i++) delete w.bag->Find(groups[i], starts[i]).second;
  for (auto _ : state) {
    for (size_t i = 0; i < FINDS; i++) {
      if (!warm) Recno::Reset();
      BagRunTime_Found f = w.bag->Find(groups[i], starts[i]);
      found += f.first.first ? 1 : 0;
      delete f.second;
    }
  }
  state.counters["found"] = double(found);
  state.SetItemsProcessed(int64_t(state.iterations() * FINDS));
}
void FindCold(benchmark::State& state) { Find(state, false); }
void FindWarm(benchmark::State& state) { Find(state, true); }

// One prepared statement serves every find; it is reset after each step so it can be bound again.
void SqliteFind(benchmark::State& state) {
  std::string pattern = BenchTempPattern("vyl-bench-sqlite-");
  std::string dir = mkdtemp(pattern.data());
  {
    Sqlite s(dir + "/bag.db");
    s.FillBag();
    sqlite3_stmt* find = s.Prepare("SELECT e FROM bag WHERE g = ? AND e >= ? ORDER BY e LIMIT 1");
    uint64_t found = 0;
    for (auto _ : state) {
      for (const Pair& p : Starts()) {
        sqlite3_bind_int64(find, 1, p.group);
        sqlite3_bind_int64(find, 2, p.element);
        if (sqlite3_step(find) == SQLITE_ROW) found++;
        sqlite3_reset(find);
      }
    }
    sqlite3_finalize(find);
    state.counters["found"] = double(found);
    state.SetItemsProcessed(int64_t(state.iterations() * FINDS));
  }
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- column

struct ColumnWorld {
  World w;
  std::vector<Recno_Ref> keys;
  // Keys are naturals 1..RECORDS, made before any timing.
  ColumnWorld() {
    w.column = new BenchColumn(w.naturals, w.naturals, "BenchCol");
    keys.reserve(RECORDS);
    for (size_t i = 1; i <= RECORDS; i++) keys.push_back(w.N(Natural(i)));
  }
};

// Making and destroying the ColumnWorld happens with timing paused, so only the first read of each
// record is measured.
void ColumnReadFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      ColumnWorld c;
      state.ResumeTiming();
      for (const Recno_Ref& k : c.keys) benchmark::DoNotOptimize(c.w.column->Get(k));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * RECORDS));
}

void ColumnReadCached(benchmark::State& state) {
  ColumnWorld c;
  // One untimed pass reads every key, so the timed passes read from the value slots.
  for (const Recno_Ref& k : c.keys) c.w.column->Get(k);
  for (auto _ : state)
    for (const Recno_Ref& k : c.keys) benchmark::DoNotOptimize(c.w.column->Get(k));
  state.SetItemsProcessed(int64_t(state.iterations() * RECORDS));
}

// round changes every value on each pass: key 5 gets 6 in round 1 and 7 in round 2. The commit is
// untimed.
void ColumnWrite(benchmark::State& state) {
  ColumnWorld c;
  Natural round = 0;
  for (auto _ : state) {
    round++;
    for (size_t i = 0; i < RECORDS; i++) c.w.column->SetValue(c.keys[i], c.w.N(Natural(i) + round));
    state.PauseTiming();
    c.w.Commit();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * RECORDS));
}

// RECORDS rows, k = 1..RECORDS with v NULL, inserted in one transaction.
struct MemoryTable {
  Sqlite s{":memory:"};
  MemoryTable() {
    s.Exec("CREATE TABLE col(k INTEGER PRIMARY KEY, v INTEGER)");
    s.Exec("BEGIN");
    sqlite3_stmt* insert = s.Prepare("INSERT INTO col VALUES(?, NULL)");
    for (size_t i = 1; i <= RECORDS; i++) {
      sqlite3_bind_int64(insert, 1, int64_t(i));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    s.Exec("COMMIT");
  }
};

void SqliteSelect(benchmark::State& state) {
  MemoryTable t;
  sqlite3_stmt* select = t.s.Prepare("SELECT v FROM col WHERE k = ?");
  for (auto _ : state)
    for (size_t i = 1; i <= RECORDS; i++) {
      sqlite3_bind_int64(select, 1, int64_t(i));
      benchmark::DoNotOptimize(sqlite3_step(select));
      sqlite3_reset(select);
    }
  sqlite3_finalize(select);
  state.SetItemsProcessed(int64_t(state.iterations() * RECORDS));
}

// Each round is one transaction writing i + round, so every row changes, as in ColumnWrite.
void SqliteUpdate(benchmark::State& state) {
  MemoryTable t;
  sqlite3_stmt* update = t.s.Prepare("UPDATE col SET v = ? WHERE k = ?");
  int64_t round = 0;
  for (auto _ : state) {
    round++;
    t.s.Exec("BEGIN");
    for (size_t i = 1; i <= RECORDS; i++) {
      sqlite3_bind_int64(update, 1, int64_t(i) + round);
      sqlite3_bind_int64(update, 2, int64_t(i));
      sqlite3_step(update);
      sqlite3_reset(update);
    }
    t.s.Exec("COMMIT");
  }
  sqlite3_finalize(update);
  state.SetItemsProcessed(int64_t(state.iterations() * RECORDS));
}

}  // namespace

// Iteration counts are fixed through BenchIterations rather than left to the library's timing.
BENCHMARK(InsertRemove)->Iterations(BenchIterations(1))->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteInsert)->Iterations(BenchIterations(1))->Unit(benchmark::kMillisecond);
BENCHMARK(ItemsPerInsert)->Iterations(BenchIterations(20000))->Unit(benchmark::kMicrosecond);
BENCHMARK(FindCold)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(FindWarm)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteFind)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnReadFirst)->Iterations(BenchIterations(1))->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnReadCached)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnWrite)->Iterations(BenchIterations(2))->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteSelect)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteUpdate)->Iterations(BenchIterations(2))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
