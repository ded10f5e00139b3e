// The GUID table: handles in order of first use, ranks in GUID order, the
// table's place in the data file ("J"), and the GUID of this run.
#include "util/guid.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "error/errors.h"
#include "persist/store_tables.h"
#include "type/strings_.h"
#include "util/fastmem.h"

// The single entry of the table "J": the GUIDs in handle order.
struct Guid_Storage {
  typedef Store_Placeholder Structure;
  std::vector<Guid_Full> guids;

  Guid_Storage() = default;
  // Reads the count, then 16 bytes per GUID. A count larger than the remaining input can hold
  // marks the stream not ok before anything is reserved. When Remaining is negative the check is
  // skipped. The loop stops once the stream goes bad.
  Guid_Storage(Readable& in, const Structure*);
  void Write(Writable& out) const;
  // Matches Write, with 4 bytes for the count and 16 per GUID: three GUIDs give 4 + 48 = 52.
  uint32_t DiskSize() const { return 4 + 16 * uint32_t(guids.size()); }
};

namespace {

const char* const SOURCE = "util/guid";

template <class T>
using LongLived = std::vector<T, MakeAllocator<T, FastMemory<100>>>;

// Holds two views kept in step. Entry h - 1 of compressed is the position in full of the GUID with
// handle h. So full[compressed[h - 1]].second == h for every handle h.
class Guid_Engine {
 public:
  LongLived<uint32_t> compressed;                       // handle - 1 -> rank
  LongLived<std::pair<Guid_Full, uint32_t>> full;      // sorted by GUID, with handles
  Store_Primary<Record_Empty, Record_Natural> gate{"GUIDGATE", true, true};
  Store_Primary<Record_Empty, Guid_Storage> storage{"J", true, true};
  // started is set between Start and Stop. dirty is set when Lookup adds a GUID and cleared by
  // Write.
  bool started = false;
  bool dirty = false;

  // Binary search over full. A known GUID returns its handle. A new one takes the next handle and
  // the rank where it would sort, and every existing rank at or above that rank moves up by one.
  // Example: with A at rank 0 and C at rank 1, inserting B gives position 1, C's rank becomes 2,
  // and B gets handle 3 with rank 1.
  uint32_t Lookup(const Guid_Full& g) {
    if (!started) AssertFail(ERROR_INTERNAL, SOURCE, 60);
    if (g.IsEmpty()) AssertFail(ERROR_INTERNAL, SOURCE, 61);
    auto it = std::lower_bound(full.begin(), full.end(), g,
                               [](const std::pair<Guid_Full, uint32_t>& e, const Guid_Full& v) { return e.first < v; });
    if (it != full.end() && it->first == g) return it->second;
    dirty = true;
    uint32_t position = uint32_t(it - full.begin());
    uint32_t handle = uint32_t(compressed.size()) + 1;
    for (uint32_t& rank : compressed)
      if (rank >= position) rank++;
    compressed.push_back(position);
    full.insert(it, std::make_pair(g, handle));
    return handle;
  }

  // Handles come from the stored order: entry i gets handle i + 1. Sorting then gives the ranks,
  // and the last loop inverts them into compressed. With no stored entry the table starts empty.
  void Read() {
    if (started) AssertFail(ERROR_INTERNAL, SOURCE, 80);
    compressed.clear();
    full.clear();
    Store_Item item;
    storage.Lookup(item, Record_Empty());
    if (storage.Exists(item)) {
      const Guid_Storage& stored = storage.GetData(item);
      for (size_t i = 0; i < stored.guids.size(); i++) full.emplace_back(stored.guids[i], uint32_t(i + 1));
    }
    storage.Release(item);
    std::sort(full.begin(), full.end(),
              [](const std::pair<Guid_Full, uint32_t>& a, const std::pair<Guid_Full, uint32_t>& b) {
                return a.first < b.first;
              });
    compressed.assign(full.size(), 0);
    for (size_t rank = 0; rank < full.size(); rank++) compressed[full[rank].second - 1] = uint32_t(rank);
  }

  // Stores the GUIDs in handle order, so a later Read hands out the same handles. It replaces the
  // existing entry or inserts the first one.
  void Write() {
    if (!started) AssertFail(ERROR_INTERNAL, SOURCE, 100);
    if (compressed.empty()) AssertFail(ERROR_INTERNAL, SOURCE, 101);
    Guid_Storage stored;
    stored.guids.resize(compressed.size());
    for (size_t h = 0; h < compressed.size(); h++) stored.guids[h] = full[compressed[h]].first;
    Store_Item item;
    storage.Lookup(item, Record_Empty());
    if (storage.Exists(item)) storage.GetDirtyData(item) = stored;
    else storage.Insert(item, stored);
    storage.Release(item);
    dirty = false;
  }

  const Guid_Full& Full(uint32_t handle) const {
    if (handle == 0 || handle > compressed.size()) AssertFail(ERROR_INTERNAL, SOURCE, 120);
    return full[compressed[handle - 1]].first;
  }
};

// engine lives from Setup to Shutdown. current is this run's GUID, made on first use and forgotten
// at Stop, so each Start generates a new one.
Guid_Engine* engine = nullptr;
bool haveCurrent = false;
Guid_Full current;

Guid_Engine& Engine() {
  if (!engine) AssertFail(ERROR_INTERNAL, SOURCE, 130);
  return *engine;
}

uint32_t GetWord(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(unsigned char* p, uint32_t w) {
  p[0] = uint8_t(w);
  p[1] = uint8_t(w >> 8);
  p[2] = uint8_t(w >> 16);
  p[3] = uint8_t(w >> 24);
}

}  // namespace

// ---------------------------------------------------------------------------
// Full GUIDs

uint32_t Guid_Full::Word(int i) const { return GetWord(bytes + 4 * i); }

bool Guid_Full::IsEmpty() const {
  for (unsigned char b : bytes)
    if (b) return false;
  return true;
}

// Compares word 0 first, each word read little-endian, so the order is not byte order. Bytes 01 00
// 00 00 make word 1 and bytes 00 01 00 00 make word 256, so the first sorts lower.
int Guid_Full::Compare(const Guid_Full& a, const Guid_Full& b) {
  for (int i = 0; i < 4; i++) {
    uint32_t x = a.Word(i), y = b.Word(i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Every byte is zero except the last word, which is 1. This is the lowest value in this order that
// is not empty, and empty GUIDs are refused by Lookup.
Guid_Full Guid_Full::Lowest() {
  Guid_Full g;
  PutWord(g.bytes + 12, 1);
  return g;
}

Guid_Full Guid_Full::Highest() {
  Guid_Full g;
  memset(g.bytes, 255, sizeof g.bytes);
  return g;
}

Guid_Full Guid_Full::Generate() {
  Guid_Full g;
  uuid_t u;
  uuid_generate(u);
  memcpy(g.bytes, u, sizeof g.bytes);
  return g;
}

// Writes four word values, which Read turns back into the same bytes through PutWord.
void Guid_Full::Write(Writable& out) const {
  for (int i = 0; i < 4; i++) out.Write((unsigned int)Word(i));
}

Guid_Full Guid_Full::Read(Readable& in) {
  Guid_Full g;
  for (int i = 0; i < 4; i++) {
    unsigned int w = 0;
    in.Read(w);
    PutWord(g.bytes + 4 * i, w);
  }
  return g;
}

String Guid_Full::ToString() const { return String(reinterpret_cast<const char*>(bytes), sizeof bytes); }

Guid_Storage::Guid_Storage(Readable& in, const Structure*) {
  unsigned int n = 0;
  in.Read(n);
  int64_t left = in.Remaining();
  if (left >= 0 && uint64_t(n) * 16 > uint64_t(left)) {
    in.SetNotOk();
    return;
  }
  guids.reserve(n);
  for (unsigned int i = 0; i < n && in.IsOk(); i++) guids.push_back(Guid_Full::Read(in));
}

void Guid_Storage::Write(Writable& out) const {
  out.Write((unsigned int)guids.size());
  for (const Guid_Full& g : guids) g.Write(out);
}

// ---------------------------------------------------------------------------
// Handles

Guid::Guid(const Guid_Full& full) { compressed = Engine().Lookup(full); }

// The handle is taken as given. Full and Rank check its range when used.
Guid Guid::FromHandle(uint32_t handle) {
  Guid g;
  g.compressed = handle;
  return g;
}

Guid Guid::Current() {
  if (!haveCurrent) {
    current = Guid_Full::Generate();
    haveCurrent = true;
  }
  return Guid(current);
}

Guid Guid::Lowest() { return Guid(Guid_Full::Lowest()); }

Guid Guid::Highest() { return Guid(Guid_Full::Highest()); }

Guid Guid::FromFullString(const String& text) {
  if (text.Length() != 16) AssertFail(ERROR_INTERNAL, SOURCE, 210);
  Guid_Full g;
  memcpy(g.bytes, text.Str(), 16);
  return Guid(g);
}

String Guid::ToFullString() const { return Full().ToString(); }

Guid Guid::ReadFull(Readable& in) {
  Guid_Full g = Guid_Full::Read(in);
  // An all-zero GUID cannot join the table, so the stream is marked not ok and the result is
  // handle 0.
  if (g.IsEmpty()) {
    in.SetNotOk();
    return Guid();
  }
  return Guid(g);
}

Guid Guid::ReadCompressed(Readable& in) {
  Guid g;
  unsigned int h = 0;
  in.Read(h);
  g.compressed = h;
  return g;
}

void Guid::WriteFull(Writable& out) const { Full().Write(out); }

void Guid::WriteCompressed(Writable& out) const { out.Write((unsigned int)compressed); }

Guid_Full Guid::Full() const {
  if (compressed == 0) AssertFail(ERROR_INTERNAL, SOURCE, 250);
  return Engine().Full(compressed);
}

// Equal handles mean equal GUIDs, because Lookup gives each GUID a single handle. Handle 0 sorts
// before any GUID. Otherwise the ranks decide, as in this example: handles 1 and 2 with ranks 5
// and 3 compare as 1 > 0.
int Guid::Compare(Guid a, Guid b) {
  if (a.compressed == b.compressed) return 0;
  if (a.compressed == 0) return -1;
  if (b.compressed == 0) return 1;
  uint32_t ra = Rank(a), rb = Rank(b);
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

// Compares the order in which GUIDs first joined the table, not GUID order.
int Guid::CompressedCompare(Guid a, Guid b) {
  return a.compressed < b.compressed ? -1 : a.compressed > b.compressed ? 1 : 0;
}

uint32_t Guid::Count() { return uint32_t(Engine().compressed.size()); }

uint32_t Guid::Rank(Guid g) {
  Guid_Engine& e = Engine();
  if (g.compressed == 0 || g.compressed > e.compressed.size()) AssertFail(ERROR_INTERNAL, SOURCE, 280);
  return e.compressed[g.compressed - 1];
}

// ---------------------------------------------------------------------------
// Module hooks

void Guid::Setup() {
  if (engine) AssertFail(ERROR_INTERNAL, SOURCE, 300);
  engine = new Guid_Engine();
}

// started must be set before Current, because Lookup asserts it. The checks then test the ordering
// on known values and add those GUIDs to the table, which marks it dirty. Guid_Full::Highest is
// the same value as Highest, so both give one handle.
void Guid::Start() {
  Guid_Engine& e = Engine();
  if (e.started) AssertFail(ERROR_INTERNAL, SOURCE, 310);
  e.Read();
  e.started = true;
  Guid run = Current();
  Guid_Full ones;
  memset(ones.bytes, 1, sizeof ones.bytes);
  Guid one(ones), highest = Highest(), lowest = Lowest();
  Guid all255(Guid_Full::Highest());
  if (Compare(one, all255) >= 0 || Compare(run, all255) >= 0 || Compare(lowest, one) > 0 ||
      Compare(all255, highest) > 0)
    AssertFail(ERROR_INTERNAL, SOURCE, 320);
}

void Guid::Sync() {
  Guid_Engine& e = Engine();
  if (!e.started) AssertFail(ERROR_INTERNAL, SOURCE, 330);
  if (e.dirty) e.Write();
}

// Writes any new GUIDs before stopping. Clearing haveCurrent makes the next run's Current generate
// a fresh GUID.
void Guid::Stop() {
  Guid_Engine& e = Engine();
  if (!e.started) AssertFail(ERROR_INTERNAL, SOURCE, 340);
  if (e.dirty) e.Write();
  e.started = false;
  haveCurrent = false;
}

// Needs Stop first, since unwritten GUIDs would be lost with the engine.
void Guid::Shutdown() {
  Guid_Engine& e = Engine();
  if (e.started) AssertFail(ERROR_INTERNAL, SOURCE, 350);
  delete engine;
  engine = nullptr;
}
