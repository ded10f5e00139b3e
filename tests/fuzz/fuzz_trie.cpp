// Fuzzes the trie and the store's tables as a start reads them from the data
// file. The file is loaded as a start loads it (Store_Item::Setup: the
// program version's name in the working directory), then every table it
// holds is read the ways the modules' set-up reads theirs: walked from its
// first entry forward and from its end backward with each entry's data
// read, each entry found again by its key, by a step from just below its
// key and by its leaf's address, a skip through the table (QuickNext), a
// one-entry table looked up by its id alone; then one entry is rewritten
// larger, one deleted and one inserted, and the file is detached.
//
// The input is the data file's header (its first 1,456 bytes) and its bytes
// from offset 4,096 on; the file is as long as its header says (at most
// 256 MiB; a longer claim finds the file short), zeros after the input.
// Beyond "no crash": a file refused at load ends in its refusal, and any
// other fatal report is one of the checks of what the file says, made after
// the warning that names the data file and the offset.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "fuzz_support.h"
#include "persist/store.h"
#include "persist/store_tables.h"
#include "util/setup.h"

namespace {

constexpr uint64_t MOST = 256 * 1048576ull;
constexpr uint32_t VERSION = 1234;
constexpr size_t TABLES = 32;   // tables read, at most
constexpr size_t ENTRIES = 64;  // entries of a table read, at most

// A key or data record taken as its bytes.
struct Raw {
  typedef Store_Placeholder Structure;
  std::vector<uint8_t> bytes;
  Raw() = default;
  explicit Raw(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  Raw(Readable& in, const Structure*) {
    int64_t n = in.Remaining();
    if (n <= 0) return;
    bytes.resize(size_t(n));
    in.ReadMem(bytes.data(), int(n));
  }
  void Write(Writable& out) const {
    if (!bytes.empty()) out.WriteMem(bytes.data(), int(bytes.size()));
  }
  uint32_t DiskSize() const { return uint32_t(bytes.size()); }
};

typedef Store_Primary<Raw, Raw> Table;

// The items of one input, outside the frames a fatal report unwinds (an
// item must be released before it is destroyed).
Store_Item items[2];

void ReleaseItems() {
  for (Store_Item& item : items) {
    item.ReleaseKeyWriter();
    Store_FreeCopy<Raw>(item);
    item.dirty = false;
    item.Release();
  }
}

// The store's data file as the input gives it.
void WriteFile(const std::string& path, const uint8_t* image, size_t size) {
  FastMemory_SharedData header{};
  memcpy(&header, image, std::min(size, sizeof header));
  uint64_t length = header.allocatedsize;
  if (length < FASTMEMORY_MINFILE || length > MOST) length = FASTMEMORY_MINFILE;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bool ok = fd >= 0 && pwrite(fd, image, std::min(size, sizeof header), 0) >= 0;
  if (ok && size > sizeof header) {
    size_t rest = std::min<uint64_t>(size - sizeof header, length - FASTMEMORY_PAGE);
    ok = pwrite(fd, image + sizeof header, rest, FASTMEMORY_PAGE) == ssize_t(rest);
  }
  if (!ok || ftruncate(fd, off_t(length)) != 0 || close(fd) != 0) Fuzz_Fail("cannot write the data file");
}

// The table ids the trie holds, from a walk of its keys.
std::vector<uint32_t> TableIds() {
  std::vector<uint32_t> ids;
  MemData_Cursor cursor;
  cursor.Lookup(&Store_primary, MemData_Chunk(), true);
  std::vector<unsigned char> key;
  for (bool found = cursor.Exists() || cursor.Next(false); found && ids.size() < TABLES;) {
    cursor.GetKey(key);
    uint32_t id = 0;
    for (size_t i = 0; i < 4; i++) id = id << 8 | (i < key.size() ? key[i] : 0);
    ids.push_back(id);
    // On to the next table: the first key after this id's.
    if (id == UINT32_MAX) break;
    uint32_t next = id + 1;
    unsigned char bytes[4] = {uint8_t(next >> 24), uint8_t(next >> 16), uint8_t(next >> 8), uint8_t(next)};
    cursor.Clear();
    cursor.Lookup(&Store_primary, MemData_Chunk(bytes, 4), true);
    found = cursor.Exists() || cursor.Next(false);
  }
  return ids;
}

struct Entry {
  Raw key;
  uint32_t address;
  size_t datasize;
};

// A table walked with every entry's data read: forward from its first
// entry, or backward from a key (the store's keys are prefix-free: a key
// the table holds, not one longer).
std::vector<Entry> Walk(Table& table, bool backward, const Raw& last = Raw()) {
  std::vector<Entry> entries;
  Store_Item& item = items[0];
  Raw key = last;
  bool found = backward ? table.Near(item, key, 0, true) : table.First(item, key);
  for (; found && entries.size() < ENTRIES; found = table.Next(item, key, backward))
    entries.push_back({key, table.GetAddress(item), table.GetData(item).bytes.size()});
  table.Release(item);
  return entries;
}

void ReadTable(Table& table) {
  std::vector<Entry> forward = Walk(table, false);
  if (forward.empty()) return;
  std::vector<Entry> backward = Walk(table, true, forward.back().key);
  FUZZ_ASSERT(!backward.empty() && backward[0].key.bytes == forward.back().key.bytes);
  Store_Item& item = items[0];
  for (const Entry& e : forward) {
    // By its key; a key the walk read is found again, with its data.
    table.Lookup(item, e.key);
    FUZZ_ASSERT(table.Exists(item));
    FUZZ_ASSERT(table.GetData(item).bytes.size() == e.datasize);
    table.Release(item);
    // By a step from just below its key.
    Raw below = e.key;
    if (!below.bytes.empty()) below.bytes.pop_back();
    Raw found = below;
    if (table.Near(item, below, 0, false)) table.GetData(item);
    table.Release(item);
    // By its leaf's address.
    table.Seek(e.address, item, found);
    FUZZ_ASSERT(found.bytes == e.key.bytes);
    table.Release(item);
  }
  if (forward.size() == 1 && forward[0].key.bytes.empty()) {
    // A one-entry table (a stored variable) by its id alone.
    table.Lookup(item, Raw());
    FUZZ_ASSERT(table.Exists(item));
    table.Release(item);
  }
  Raw key;
  for (uint32_t head = 1; head <= 3; head++) {
    size_t steps = 0;
    for (bool found = table.First(item, key); found && steps < ENTRIES; found = table.QuickNext(item, key, false, head, 4))
      steps++;
    table.Release(item);
  }
}

// One entry rewritten larger, one deleted, one inserted after the last.
void ChangeTable(Table& table) {
  Store_Item& item = items[0];
  std::vector<Entry> entries = Walk(table, false);
  if (entries.empty()) return;
  table.Lookup(item, entries[0].key);
  table.GetDirtyData(item).bytes.resize(entries[0].datasize + 40, 0x5A);
  table.Release(item);
  table.Lookup(item, entries.back().key);
  table.Delete(item);
  table.Release(item);
  Raw added = entries.back().key;
  added.bytes.push_back(0);
  table.Lookup(item, added);
  if (!table.Exists(item)) table.Insert(item, Raw(std::vector<uint8_t>(3, 7)));
  table.Release(item);
}

void Read() {
  Store_Item::Setup();
  std::vector<uint32_t> ids = TableIds();
  std::vector<Table> tables;
  for (uint32_t id : ids) {
    tables.emplace_back("fuzz", true, true);
    tables.back().tableid = id;
  }
  for (Table& table : tables) ReadTable(table);
  if (!tables.empty()) ChangeTable(tables.front());
}

}  // namespace

// The start's settings the store reads.
Natural Setup::MemoryChunk() { return 64; }
Natural Setup::ProgramVersion() { return VERSION; }
std::string Setup::WorkingDirectory() { return Fuzz_Dir(); }
void Setup::SetStoreStart(bool (*)(), bool (*)()) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  char name[32];
  snprintf(name, sizeof name, "primary.%010u.mem", VERSION);
  std::string path = Fuzz_Dir() + "/" + name;
  WriteFile(path, data, size);
  std::set<int> before = Fuzz_OpenFiles();
  try {
    Read();
  } catch (const Fuzz_Fatal& f) {
    ReleaseItems();
    bool warned = Fuzz_TakeWarnings().find("The data file " + path + ".lock is damaged at offset ") !=
                  std::string::npos;
    if (f.reason != 0 && !warned) {
      fprintf(stderr, "a fatal report without the warning of damage: %s %d\n", f.file, f.line);
      abort();
    }
    Fuzz_Check(f,
               {{"persist/memdata", 940},  {"persist/memdata", 950},  {"persist/memdata", 960},
                {"persist/memdata", 962},  {"persist/memdata", 1040}, {"persist/memdata", 1098},
                {"persist/memdata", 1102}, {"persist/memdata", 1168}, {"persist/store", 38},
                {"persist/store", 249},    {"persist/store", 275},    {"persist/store", 278},
                {"persist/store", 288},    {"persist/store", 836},    {"persist/store", 838},
                {"util/fastmem", 1025},    {"util/fastmem", 1100}},
               {"The data file "});
  }
  ReleaseItems();
  if (Store_primary.Attached()) Store_primary.Detach(true);
  if (Store_secondary.Attached()) Store_secondary.Detach();
  Fuzz_TakeWarnings();
  Fuzz_CloseAndRemove(before, path);
  return 0;
}

void Fuzz_MakeSeeds() {
  // The seeds are data files of real runs (make_seeds.sh, from the
  // programs of seeds/trie); a fresh store with a few entries stands in
  // without them.
  Store_Item::Setup();
  Table table("seed", true, true);
  for (uint32_t i = 0; i < 8; i++) {
    Store_Item item;
    table.Lookup(item, Raw(std::vector<uint8_t>{0, 0, uint8_t(i), uint8_t(i * 37)}));
    table.Insert(item, Raw(std::vector<uint8_t>(i + 1, uint8_t(i))));
    table.Release(item);
  }
  Store_primary.Commit();
  std::vector<uint8_t> seed(reinterpret_cast<uint8_t*>(Store_primary.data),
                            reinterpret_cast<uint8_t*>(Store_primary.data) + sizeof(FastMemory_SharedData));
  const uint8_t* blocks = static_cast<uint8_t*>(Store_primary.At(FASTMEMORY_PAGE));
  seed.insert(seed.end(), blocks, blocks + (Store_primary.UsedEnd() - FASTMEMORY_PAGE));
  Fuzz_Seed("eight", seed);
  Store_Item::Shutdown(true);
}
