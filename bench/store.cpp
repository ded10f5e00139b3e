// The arena trie against std::map and LMDB on a million store-shaped keys
// (table id and two naturals, most significant byte first; 8 data bytes):
// insertion, lookup, ordered scan, bytes per key and dirty pages per insert;
// and loading a large data file against reading it with cat.
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "benchdir.h"
#include "main/run.h"
#include "persist/memdata.h"
#include "persist/store_tables.h"
#include "util/fastmem.h"
#include "util/fastmem_arena.h"
#include "util/setup.h"

namespace {

// This is the number of keys generated; counters divide by Keys().size(), the count actually
// stored.
const int KEYS = BenchSize(1000000, 10000);

// Appends v most significant byte first, so comparing keys byte by byte orders them as the
// numbers; for example, 258 appends 00 00 01 02.
void Put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += char(v >> shift);
}

// Keys of 16 tables, each keyed by two naturals; in random order.
const std::vector<std::string>& Keys() {
  static std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    k.reserve(KEYS);
    std::mt19937 rng(1);
    for (int i = 0; i < KEYS; i++) {
      std::string key;
      Put32(key, 1 + i % 16);
      // Within one table each i gets its own band of seven values, so no two i share a key. For
      // example, i = 35 is table 4 with a second natural in 14..20.
      Put32(key, uint32_t(i / 16) * 7 + rng() % 7);
      Put32(key, rng() % 4);
      k.push_back(key);
    }
    // Sorting then dropping equal neighbours leaves one copy of each key. Shuffling with the same
    // seeded generator then gives a random insertion order that is the same in every run.
    std::sort(k.begin(), k.end());
    k.erase(std::unique(k.begin(), k.end()), k.end());
    std::shuffle(k.begin(), k.end(), rng);
    return k;
  }();
  return keys;
}

MemData_Chunk Chunk(const std::string& s) { return MemData_Chunk(s.data(), uint32_t(s.size())); }

// The working directory, with the arenas' chunk size set at the first call.
const std::string& Directory() {
  // The comma expression runs Setup once, at the first call, and stores true. Every later call
  // skips it because the static is already initialized.
  static bool chunk = (FastMemory_New::Setup(64 * 1048576), true);
  (void)chunk;
  return BenchDirectory();
}

// Each key gets 8 data bytes holding its position in Keys() plus one, copied in native byte order.
// The lookups below read those bytes back.
void TrieInsertAll(FastMemory_New* arena) {
  uint64_t value = 0;
  for (const std::string& k : Keys()) {
    MemData_Cursor c;
    c.Lookup(arena, Chunk(k), false);
    c.Insert(8);
    value++;
    memcpy(c.DirtyData(), &value, 8);
  }
}

// Arena bytes the trie holds (blocks in use and free blocks it left), per key.
double ArenaBytesPerKey(FastMemory_New& arena) {
  const FastMemory_SharedData* d = arena.data;
  // Takes allocatedsize, minus the bytes on the free list and one FASTMEMORY_PAGE, divided by the
  // number of keys stored.
  return double(d->allocatedsize - d->free - FASTMEMORY_PAGE) / double(Keys().size());
}

void BM_TrieInsert(benchmark::State& state) {
  Keys();
  for (auto _ : state) {
    // A new private arena each iteration, so every pass inserts into an empty trie. Detach at the
    // end releases it before the next pass.
    FastMemory_Private arena;
    arena.Init();
    TrieInsertAll(&arena);
    state.counters["bytes/key"] = ArenaBytesPerKey(arena);
    // Unlike bytes/key, this counts only full plus rounded, leaving out the free blocks the trie
    // left in the arena.
    state.counters["live bytes/key"] =
        double(arena.data->full + arena.data->rounded) / double(Keys().size());
    arena.Detach();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_TrieInsert)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_TrieInsertDataFile(benchmark::State& state) {
  Directory();
  Keys();
  for (auto _ : state) {
    FastMemory_Shared file;
    // Every iteration opens the same file name. The Detach(true) below ends its use before the
    // next Init.
    file.Init("primary.0000000001.mem");
    TrieInsertAll(&file);
    // The counters and Detach(true) run with timing paused, so the timed part is Init plus the
    // inserts.
    state.PauseTiming();
    state.counters["bytes/key"] = ArenaBytesPerKey(file);
    state.counters["live bytes/key"] = double(file.data->full + file.data->rounded) / double(Keys().size());
    file.Detach(true);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_TrieInsertDataFile)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_MapInsert(benchmark::State& state) {
  Keys();
  for (auto _ : state) {
    // uordblks is glibc's count of bytes in allocated heap chunks. The map is destroyed at the end
    // of each iteration, so each difference measures one full map.
    size_t before = mallinfo2().uordblks;
    std::map<std::string, uint64_t> map;
    uint64_t value = 0;
    for (const std::string& k : Keys()) map.emplace(k, ++value);
    state.counters["bytes/key"] = double(mallinfo2().uordblks - before) / double(Keys().size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_MapInsert)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  std::string path;

  Lmdb() {
    path = Directory() + "/lmdb";
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    mdb_env_create(&env);
    // This sets the largest size the database may grow to (8 GiB). An mdb_put past it fails, and
    // the check in InsertAll then aborts.
    mdb_env_set_mapsize(env, size_t(8) << 30);
    // MDB_NOSYNC and MDB_NOMETASYNC skip the flushes at commit, so insertion times exclude waiting
    // for the disk.
    if (mdb_env_open(env, path.c_str(), MDB_NOSYNC | MDB_NOMETASYNC, 0600) != 0) abort();
    MDB_txn* txn;
    mdb_txn_begin(env, nullptr, 0, &txn);
    // A null name opens the environment's unnamed main database.
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    mdb_txn_commit(txn);
  }
  ~Lmdb() {
    mdb_env_close(env);
    std::filesystem::remove_all(path);
  }
  // All keys go into one write transaction with a single commit.
  void InsertAll() {
    MDB_txn* txn;
    mdb_txn_begin(env, nullptr, 0, &txn);
    uint64_t value = 0;
    for (const std::string& k : Keys()) {
      value++;
      MDB_val key{k.size(), const_cast<char*>(k.data())};
      MDB_val data{8, &value};
      if (mdb_put(txn, dbi, &key, &data, 0) != 0) abort();
    }
    mdb_txn_commit(txn);
  }
  double BytesPerKey() {
    MDB_envinfo info;
    MDB_stat stat;
    mdb_env_info(env, &info);
    mdb_env_stat(env, &stat);
    // me_last_pgno is the last page in use, so pages + 1 times the page size gives the bytes the
    // database occupies.
    return double(info.me_last_pgno + 1) * stat.ms_psize / double(Keys().size());
  }
};

void BM_LmdbInsert(benchmark::State& state) {
  Keys();
  for (auto _ : state) {
    // Construction (directory wipe, environment open) and the destructor (close, directory
    // removal) both run with timing paused. The inner braces end the object before ResumeTiming.
    state.PauseTiming();
    {
      Lmdb db;
      state.ResumeTiming();
      db.InsertAll();
      state.counters["bytes/key"] = db.BytesPerKey();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_LmdbInsert)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// Built once for the lookups and scans.
FastMemory_Private& BuiltTrie() {
  // The arena is allocated on the heap and never deleted, so it is built on the first lookup or
  // scan and reused by every later one.
  static FastMemory_Private* arena = [] {
    auto* a = new FastMemory_Private();
    a->Init();
    TrieInsertAll(a);
    return a;
  }();
  return *arena;
}

std::map<std::string, uint64_t>& BuiltMap() {
  static auto* map = [] {
    auto* m = new std::map<std::string, uint64_t>();
    uint64_t value = 0;
    for (const std::string& k : Keys()) m->emplace(k, ++value);
    return m;
  }();
  return *map;
}

Lmdb& BuiltLmdb() {
  // This object is never deleted, so ~Lmdb never runs for it and its directory stays until the
  // process ends.
  static Lmdb* db = [] {
    auto* d = new Lmdb();
    d->InsertAll();
    return d;
  }();
  return *db;
}

void BM_TrieLookup(benchmark::State& state) {
  FastMemory_Private& arena = BuiltTrie();
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const std::string& k : Keys()) {
      MemData_Cursor c;
      // Every key of Keys() was inserted into this trie, so the lookup always lands on a record
      // and ConstData().chunk points at its 8 value bytes.
      c.Lookup(&arena, Chunk(k), false);
      uint64_t v;
      memcpy(&v, c.ConstData().chunk, 8);
      sum += v;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_TrieLookup)->Unit(benchmark::kMillisecond);

void BM_MapLookup(benchmark::State& state) {
  auto& map = BuiltMap();
  uint64_t sum = 0;
  for (auto _ : state)
    for (const std::string& k : Keys()) sum += map.find(k)->second;
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_MapLookup)->Unit(benchmark::kMillisecond);

void BM_LmdbLookup(benchmark::State& state) {
  Lmdb& db = BuiltLmdb();
  uint64_t sum = 0;
  for (auto _ : state) {
    MDB_txn* txn;
    // One read-only transaction covers a whole pass. It is aborted afterwards, since a read-only
    // transaction has nothing to commit.
    mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn);
    for (const std::string& k : Keys()) {
      MDB_val key{k.size(), const_cast<char*>(k.data())};
      MDB_val data;
      // Every key is present, so a nonzero result is an LMDB error and ends the run.
      if (mdb_get(txn, db.dbi, &key, &data) != 0) abort();
      uint64_t v;
      memcpy(&v, data.mv_data, 8);
      sum += v;
    }
    mdb_txn_abort(txn);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_LmdbLookup)->Unit(benchmark::kMillisecond);

void BM_TrieScan(benchmark::State& state) {
  FastMemory_Private& arena = BuiltTrie();
  uint64_t sum = 0;
  for (auto _ : state) {
    MemData_Cursor c;
    // An empty key with true starts the cursor at the front. If it already sits on a record, that
    // record counts; otherwise Next(false) steps to the first one.
    c.Lookup(&arena, MemData_Chunk(), true);
    for (bool more = c.Exists() || c.Next(false); more; more = c.Next(false)) sum += c.ConstData().chunk[0];
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_TrieScan)->Unit(benchmark::kMillisecond);

void BM_MapScan(benchmark::State& state) {
  auto& map = BuiltMap();
  uint64_t sum = 0;
  for (auto _ : state)
    for (auto& [k, v] : map) sum += v & 255;
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_MapScan)->Unit(benchmark::kMillisecond);

void BM_LmdbScan(benchmark::State& state) {
  Lmdb& db = BuiltLmdb();
  uint64_t sum = 0;
  for (auto _ : state) {
    MDB_txn* txn;
    MDB_cursor* cursor;
    mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn);
    mdb_cursor_open(txn, db.dbi, &cursor);
    MDB_val key, data;
    // The first call uses MDB_FIRST and every later call MDB_NEXT. The loop ends when
    // mdb_cursor_get returns nonzero, which it does past the last key.
    for (int op = MDB_FIRST; mdb_cursor_get(cursor, &key, &data, MDB_cursor_op(op)) == 0; op = MDB_NEXT)
      sum += static_cast<unsigned char*>(data.mv_data)[0];
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_LmdbScan)->Unit(benchmark::kMillisecond);

// The same keys in one table of the store, in the data file's trie: an item
// walks it forwards and backwards as bag walks, sorted views and exports do
// (each step decodes the found key into the caller's record).
typedef Store_Primary<Record_Natural2, Record_Natural> ScanTable;

// Reads four bytes at the given offset, most significant first; this reverses Put32.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = at; i < at + 4; i++) v = v << 8 | uint8_t(s[i]);
  return v;
}

ScanTable& BuiltTable() {
  static ScanTable* table = [] {
    Setup::SetWorkingDirectory(Directory());
    // The Started checks skip a Start for any arena that is already running.
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
    Run::PutVersion(4);
    Persistent::Setup();
    auto* t = new ScanTable("scan", true, true);
    uint32_t value = 0;
    for (const std::string& k : Keys()) {
      // Folds the table id into the first natural as second × 16 + table, and the third natural
      // becomes the second field. Table ids run 1..16, so each second natural covers its own 16
      // values; for example, table 4 with second natural 14 gives 228.
      Record_Natural2 key(Get32(k, 4) * 16 + Get32(k, 0), Get32(k, 8));
      t->StartLookupInsertStop(key, Record_Natural(++value));
    }
    return t;
  }();
  return *table;
}

void BM_TableScan(benchmark::State& state) {
  ScanTable& table = BuiltTable();
  bool backward = state.range(0) != 0;
  uint64_t sum = 0, count = 0;
  for (auto _ : state) {
    Store_Item item;
    // A backward walk starts from Near on a first natural above every folded value, and a forward
    // walk from First. Next then fills key at each step in the chosen direction.
    Record_Natural2 key(backward ? 0xffffffffu : 0, 0);
    bool more = backward ? table.Near(item, key, 0, true) : table.First(item, key);
    for (; more; more = table.Next(item, key, backward)) {
      sum += key.n[1];
      count++;
    }
    table.Release(item);
  }
  // The total over all iterations must equal iterations times keys, so each walk has visited every
  // key. The run aborts otherwise.
  if (count != uint64_t(state.iterations()) * Keys().size()) abort();
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(Keys().size()));
}
BENCHMARK(BM_TableScan)->Arg(0)->Arg(1)->ArgName("backward")->Unit(benchmark::kMillisecond);

// Pages a single insertion (and a deletion) marks for the next commit, in a
// data file that already holds the million keys.
void BM_DirtyPagesPerInsert(benchmark::State& state) {
  Directory();
  FastMemory_Shared file;
  // Each benchmark uses its own file name, so their data files never share a trie.
  file.Init("primary.0000000002.mem");
  TrieInsertAll(&file);
  file.Commit();
  std::mt19937 rng(9);
  uint64_t pages = 0, deletes = 0, count = 0;
  auto dirty = [&] {
    uint64_t n = 0;
    // file.dirty holds 64-bit words with one bit per page, so the popcount total is the number of
    // pages marked.
    for (uint64_t w : file.dirty) n += __builtin_popcountll(w);
    return n;
  };
  for (auto _ : state) {
    std::string key;
    Put32(key, 1 + rng() % 16);
    Put32(key, rng());
    // Third naturals of 100..199 never occur in Keys(), whose third naturals are 0..3, so the
    // random key is absent from the loaded million. If it does exist, the iteration is skipped and
    // count stays unchanged.
    Put32(key, 100 + rng() % 100);
    // The bits are cleared before each step, so only pages touched by this one insertion, and then
    // by this one deletion, are counted.
    std::fill(file.dirty.begin(), file.dirty.end(), 0);
    MemData_Cursor c;
    c.Lookup(&file, Chunk(key), false);
    if (c.Exists()) continue;
    c.Insert(8);
    memset(c.DirtyData(), 1, 8);
    pages += dirty();
    std::fill(file.dirty.begin(), file.dirty.end(), 0);
    MemData_Cursor d;
    d.Lookup(&file, Chunk(key), false);
    // Deleting the key again keeps the file at the loaded key set for every iteration.
    d.Delete();
    deletes += dirty();
    count++;
  }
  state.counters["pages/insert"] = double(pages) / double(count);
  state.counters["pages/delete"] = double(deletes) / double(count);
  file.Detach(true);
}
BENCHMARK(BM_DirtyPagesPerInsert)->Iterations(BenchIterations(20000));

// Pages a commit writes after a batch of insertions and deletions of random
// keys (a page several of them touch counts once), per operation.
void BM_DirtyPagesPerBatch(benchmark::State& state) {
  Directory();
  FastMemory_Shared file;
  file.Init("primary.0000000005.mem");
  TrieInsertAll(&file);
  file.Commit();
  std::mt19937 rng(11);
  std::vector<std::string> added;
  uint64_t pages = 0, operations = 0;
  for (auto _ : state) {
    std::fill(file.dirty.begin(), file.dirty.end(), 0);
    int batch = int(state.range(0));
    for (int i = 0; i < batch; i++) {
      std::string key;
      Put32(key, 1 + rng() % 16);
      Put32(key, rng() % 450000);
      Put32(key, 100 + rng() % 100);
      MemData_Cursor c;
      c.Lookup(&file, Chunk(key), false);
      if (c.Exists()) continue;
      c.Insert(8);
      memset(c.DirtyData(), 1, 8);
      added.push_back(key);
      operations++;
      // Once more than 1,000 keys are added, about half the insertions also delete a randomly
      // chosen added key. The key is removed by swapping in the last entry and popping, and each
      // deletion counts as an operation too.
      if (added.size() > 1000 && rng() % 2) {
        size_t at = rng() % added.size();
        MemData_Cursor d;
        d.Lookup(&file, Chunk(added[at]), false);
        d.Delete();
        added[at] = added.back();
        added.pop_back();
        operations++;
      }
    }
    for (uint64_t w : file.dirty) pages += __builtin_popcountll(w);
  }
  state.counters["pages/operation"] = double(pages) / double(operations);
  file.Detach(true);
}
BENCHMARK(BM_DirtyPagesPerBatch)->Arg(1000)->Iterations(BenchIterations(20));

// A data file of four million keys, loaded as at start-up and read by cat.
const std::string& LargeFile() {
  static std::string name = [] {
    Directory();
    FastMemory_Shared file;
    file.Init("primary.0000000003.mem");
    for (int round = 0; round < 4; round++) {
      uint64_t value = 0;
      for (const std::string& k : Keys()) {
        std::string key = k;
        // The key's first byte, always 0 in Keys() since table ids are below 256, is replaced by
        // round + 1. The four rounds therefore insert four disjoint copies of the key set; round
        // 2, for example, sets it to 3.
        key[0] = char(round + 1);
        MemData_Cursor c;
        c.Lookup(&file, Chunk(key), false);
        c.Insert(8);
        value++;
        memcpy(c.DirtyData(), &value, 8);
      }
    }
    file.Detach(false);
    return std::string("primary.0000000003.mem");
  }();
  return name;
}

void BM_LoadDataFile(benchmark::State& state) {
  const std::string& name = LargeFile();
  uint64_t size = 0;
  for (auto _ : state) {
    FastMemory_Shared file;
    // Init returns 1 on success here; any other result aborts the run.
    if (file.Init(name.c_str()) != 1) abort();
    size = file.data->allocatedsize;
    state.PauseTiming();
    file.Detach(false);
    state.ResumeTiming();
  }
  state.counters["MB"] = double(size) / 1048576.0;
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_CatDataFile(benchmark::State& state) {
  const std::string& name = LargeFile();
  // The system call runs a shell, so each iteration also pays for starting the shell and cat.
  std::string command = "cat " + name + " > /dev/null";
  // The bytes processed come from the file's length on disk rather than the arena's allocatedsize.
  uint64_t size = std::filesystem::file_size(name);
  for (auto _ : state) {
    if (system(command.c_str()) != 0) abort();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_CatDataFile)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

}  // namespace

BENCHMARK_MAIN();
