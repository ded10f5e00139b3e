// The store: key and data streams, the item protocol over the tries, table
// ids, the flushable registry, and the data file's set-up and shut-down.
#include "persist/store.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "type/strings_.h"
#include "util/fastmem.h"
#include "util/setup.h"

// The shared arena holds the data file's trie. The setup below reads its start-up result into the
// two flags that follow.
FastMemory_Shared Store_primary;
// The private arena holds in-memory data. FlushAll detaches it and initialises it again, so its
// contents last only until the next flush.
FastMemory_Private Store_secondary;
bool Store_startedwithemptydata = false;
bool Store_startedaftercrash = false;
uint32_t Store_lastid = 0;

// The store generation. It rises with each write-back or delete of a trie entry. An item whose
// generation differs from it must look its key up again before using its cursor.
uint32_t Store_Item::staticdata = 0;
bool Store_Item::flushing = false;

namespace {

// The entry whose data were read last: its arena and its leaf's offset.
const FastMemory_New* lastreadarena = nullptr;
// Unfitting uses these to name the entry whose data were read last. They are set by DataReader.
// The offset is the cursor address times 8.
uint64_t lastreadat = 0;

}  // namespace

Store_KeyWriter Store_KeyWriter::instance;
Store_KeyReader Store_KeyReader::instance;
Store_DataReader Store_DataReader::instance;
Store_DataWriter Store_DataWriter::instance;

namespace {

const char* const SOURCE = "persist/store";

// KEYSTART is the first capacity of an item's key buffer. MAXCHUNKMB and MINCHUNK bound the memory
// chunk in Setup.
constexpr uint32_t KEYSTART = 1024;
constexpr uint64_t MB = 1048576;
constexpr uint64_t MAXCHUNKMB = 1024;
constexpr uint64_t MINCHUNK = 64 * MB;

// Writes big-endian, most significant byte first, so unsigned values compare bytewise in numeric
// order.
void PutBig(unsigned char* p, uint32_t n) {
  p[0] = uint8_t(n >> 24);
  p[1] = uint8_t(n >> 16);
  p[2] = uint8_t(n >> 8);
  p[3] = uint8_t(n);
}

uint32_t GetBig(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

Store_Key* Store_Key::Make(uint32_t capacity) {
  auto* key = static_cast<Store_Key*>(FastMemory<0>::Allocate(sizeof(Store_Key) + capacity));
  key->allocated = capacity;
  key->size = 0;
  key->data = key->Bytes();
  return key;
}

void Store_Key::Free(Store_Key* key) {
  if (key) FastMemory<0>::Deallocate(key, sizeof(Store_Key) + key->allocated);
}

Store_KeyWriter::~Store_KeyWriter() {
  if (key) AssertFail(ERROR_INTERNAL, SOURCE, 160);
}

// Appends go through the item's own key pointer. When the buffer grows, the item sees the moved
// key. Growth doubles the capacity until the bytes fit: with 1024 allocated, 1000 used and 100
// more, the capacity becomes 2048.
void Store_KeyWriter::Append(const void* bytes, uint32_t length) {
  Store_Key* k = *key;
  if (k->size + length > k->allocated) {
    uint32_t capacity = k->allocated;
    while (capacity < k->size + length) capacity *= 2;
    k = static_cast<Store_Key*>(
        FastMemory<0>::Reallocate(k, sizeof(Store_Key) + k->allocated, sizeof(Store_Key) + capacity));
    k->allocated = capacity;
    *key = k;
  }
  memcpy(k->Bytes() + k->size, bytes, length);
  k->size += length;
  // Reallocation can move the key, so the next write position is recomputed from the key's current
  // bytes.
  k->data = k->Bytes() + k->size;
}

void Store_KeyWriter::Write(bool b) {
  unsigned char byte = b ? 1 : 0;
  Append(&byte, 1);
}

void Store_KeyWriter::Write(unsigned int n) {
  unsigned char bytes[4];
  PutBig(bytes, n);
  Append(bytes, 4);
}

void Store_KeyWriter::WriteLL(LongInt n) {
  uint64_t u = uint64_t(n);
  unsigned char bytes[8];
  // Flipping the sign bit makes signed order match bytewise order. For -1 the high word becomes
  // 0x7FFFFFFF, and for 0 it becomes 0x80000000, so -1 sorts first.
  PutBig(bytes, uint32_t(u >> 32) ^ 0x80000000u);
  PutBig(bytes + 4, uint32_t(u));
  Append(bytes, 8);
}

// Each NUL in the text is written as 0,1 and the end as 0,0. "a\0b" becomes 'a',0,1,'b',0,0.
// Because the terminator sorts below an escaped NUL, "a" (a,0,0) comes before "a\0" (a,0,1,0,0).
void Store_KeyWriter::Write(const char* text, unsigned int length) {
  static const unsigned char escaped[2] = {0, 1};
  static const unsigned char terminator[2] = {0, 0};
  const char* start = text;
  for (unsigned int i = 0; i < length; i++) {
    if (text[i] != 0) continue;
    Append(start, uint32_t(text + i - start));
    Append(escaped, 2);
    start = text + i + 1;
  }
  Append(start, uint32_t(text + length - start));
  Append(terminator, 2);
}

void Store_KeyWriter::WriteMem(const void* source, int length) { Append(source, uint32_t(length)); }

void Store_KeyReader::Start(const MemData_Cursor& cursor) {
  cursor.GetKey(bytes);
  position = 0;
  arena = cursor.Arena();
  // Key the arena and byte offset so a key that fails to decode is reported as damage at its
  // entry's leaf.
  at = uint64_t(cursor.Address()) * 8;
}

void Store_KeyReader::Undecodable(int line) const { arena->Damaged(at, SOURCE, line); }

const unsigned char* Store_KeyReader::Take(uint32_t length) {
  // Since position never passes the key's size, this subtraction cannot wrap. Undecodable does not
  // return, so no pointer past the key is handed out.
  if (bytes.size() - position < length) Undecodable(288);
  const unsigned char* p = bytes.data() + position;
  position += length;
  return p;
}

void Store_KeyReader::Read(bool& b) {
  unsigned char byte = *Take(1);
  if (byte > 1) Undecodable(249);
  b = byte == 1;
}

void Store_KeyReader::Read(unsigned int& n) { n = GetBig(Take(4)); }

void Store_KeyReader::ReadLL(LongInt& n) {
  const unsigned char* p = Take(8);
  uint64_t high = GetBig(p) ^ 0x80000000u;
  n = LongInt(high << 32 | GetBig(p + 4));
}

// Decodes the escapes written by the key writer. The pair 0,1 adds a NUL byte and 0,0 ends the
// text. Any other byte after a 0 is damage, and so is text longer than the string limit.
void Store_KeyReader::Read(String& s) {
  std::vector<char> text;
  for (;;) {
    unsigned char byte = *Take(1);
    if (byte == 0) {
      unsigned char escape = *Take(1);
      if (escape > 1) Undecodable(275);
      if (escape == 0) break;
    }
    text.push_back(char(byte));
    if (text.size() > String::MAXSTRINGLENGTH) Undecodable(278);
  }
  s = String(text.data(), uint32_t(text.size()));
}

void Store_KeyReader::ReadMem(void* destination, int length) { memcpy(destination, Take(uint32_t(length)), length); }

// ---------------------------------------------------------------------------
// Data

void Store_DataReader::Start(MemData_Chunk chunk) {
  data = chunk;
  position = 0;
  ok = true;
}

void Store_DataReader::ReadMem(void* destination, int length) {
  // A short read only clears ok. It leaves the destination and position unchanged, so the caller
  // must test IsOk afterwards.
  if (length < 0 || uint32_t(length) > data.length - position) {
    ok = false;
    return;
  }
  memcpy(destination, data.chunk + position, length);
  position += uint32_t(length);
}

Store_DataWriter::~Store_DataWriter() {
  if (remaining) AssertFail(ERROR_INTERNAL, SOURCE, 351);
}

void Store_DataWriter::Start(unsigned char* area, uint32_t size) {
  // Only one data area is written at a time, and the previous one must have been filled to its
  // last byte.
  if (remaining) AssertFail(ERROR_INTERNAL, SOURCE, 355);
  pos = area;
  remaining = size;
  mark = nullptr;
}

void Store_DataWriter::Finish() {
  if (remaining) AssertFail(ERROR_INTERNAL, SOURCE, 360);
  pos = nullptr;
  mark = nullptr;
}

void Store_DataWriter::WriteMem(const void* source, int length) {
  if (length < 0 || uint32_t(length) > remaining) AssertFail(ERROR_INTERNAL, SOURCE, 364);
  memcpy(pos, source, length);
  pos += length;
  remaining -= uint32_t(length);
}

void Store_DataWriter::WriteMark(char m) {
  // The mark remembers where a flag byte went. RewriteMark can then change that byte after later
  // fields are written.
  mark = pos;
  WriteMem(&m, 1);
}

void Store_DataWriter::RewriteMark(char m) {
  if (!mark) AssertFail(ERROR_INTERNAL, SOURCE, 376);
  *mark = m;
}

// ---------------------------------------------------------------------------
// Items

Store_Item::~Store_Item() {
  // An item must be released through its table before it is destroyed. Its key, decoded copy and
  // dirty flag must all be gone by then.
  if (key || data || dirty) AssertFail(ERROR_INTERNAL, SOURCE, 166);
}

FastMemory_New* Store_Item::Arena() const {
  return primary ? static_cast<FastMemory_New*>(&Store_primary) : static_cast<FastMemory_New*>(&Store_secondary);
}

void Store_Item::WarnDamaged() const { Arena()->WarnDamaged(uint64_t(cursor.Address()) * 8); }

void Store_Item::Unfitting(int reason, const char* source, int line) {
  if (lastreadarena) lastreadarena->WarnDamaged(lastreadat);
  AssertFail(reason, source, line);
}

// Only one key can be built at a time, because there is one shared writer. The item's previous key
// must have been erased, and ReleaseKeyWriter must run before the next item builds a key.
Store_KeyWriter& Store_Item::KeyWriter() {
  Store_KeyWriter& writer = Store_KeyWriter::instance;
  if (writer.key) AssertFail(ERROR_INTERNAL, SOURCE, 165);
  if (key) AssertFail(ERROR_INTERNAL, SOURCE, 167);
  key = Store_Key::Make(KEYSTART);
  writer.key = &key;
  return writer;
}

void Store_Item::ReleaseKeyWriter() { Store_KeyWriter::instance.key = nullptr; }

void Store_Item::EraseKey() {
  Store_Key::Free(key);
  key = nullptr;
}

void Store_Item::Lookup(bool isshared, bool isprimary, uint32_t part, bool prepareForNext) {
  shared = isshared;
  primary = isprimary;
  partition = part;
  // Recording the store generation lets Next, QuickNext and Refresh detect writes made since this
  // lookup.
  generation = staticdata;
  cursor.Clear();
  cursor.Lookup(Arena(), key->Chunk(), prepareForNext);
}

Store_KeyReader* Store_Item::Found(bool found) {
  if (!found) return nullptr;
  Store_KeyReader::instance.Start(cursor);
  // Every table's key starts with its table id, so an empty found key cannot come from any table.
  if (Store_KeyReader::instance.Key().empty()) AssertFail(ERROR_INTERNAL, SOURCE, 238);
  return &Store_KeyReader::instance;
}

Store_KeyReader* Store_Item::Near(bool isprimary, uint32_t part, bool backward) {
  Lookup(shared, isprimary, part, true);
  // The lookup prepares the cursor for stepping. If the exact key is absent, one step in the
  // chosen direction finds the neighbour.
  return Found(cursor.Exists() || cursor.Next(backward));
}

Store_KeyReader* Store_Item::Next(bool backward, uint32_t step) {
  if (generation != staticdata) AssertFail(ERROR_INTERNAL, SOURCE, 1667);
  bool found = true;
  // Stepping stops early when the cursor runs off the trie's end, and null is then returned.
  for (uint32_t i = 0; i < step && found; i++) found = cursor.Next(backward);
  return Found(found);
}

Store_KeyReader* Store_Item::QuickNext(bool backward, uint32_t headsize, uint32_t maximum) {
  if (generation != staticdata) AssertFail(ERROR_INTERNAL, SOURCE, 1684);
  return Found(cursor.QuickNext(backward, headsize, maximum));
}

Store_KeyReader* Store_Item::Seek(bool isprimary, uint32_t part, uint32_t address) {
  primary = isprimary;
  partition = part;
  generation = staticdata;
  cursor.Clear();
  cursor.Seek(Arena(), address);
  return Found(true);
}

void Store_Item::TakeFoundKey() {
  const std::vector<unsigned char>& found = Store_KeyReader::instance.Key();
  // A step keeps the item's key buffer when the found key fits in it.
  if (!key || key->allocated < found.size()) {
    EraseKey();
    key = Store_Key::Make(uint32_t(found.size()) > KEYSTART ? uint32_t(found.size()) : KEYSTART);
  }
  memcpy(key->Bytes(), found.data(), found.size());
  key->size = uint32_t(found.size());
  key->data = key->Bytes() + key->size;
}

Store_DataReader& Store_Item::DataReader() {
  lastreadarena = Arena();
  lastreadat = uint64_t(cursor.Address()) * 8;
  Store_DataReader::instance.Start(cursor.ConstData());
  return Store_DataReader::instance;
}

Store_DataWriter& Store_Item::DataWriter(uint32_t size) {
  // An existing entry is resized in place, otherwise a new one is made. Either way, the writer
  // fills exactly size bytes of the entry's writable area.
  if (cursor.Exists()) cursor.Replace(size);
  else cursor.Insert(size);
  Store_DataWriter::instance.Start(cursor.DirtyData(), size);
  return Store_DataWriter::instance;
}

void Store_Item::ReleaseDataWriter() { Store_DataWriter::instance.Finish(); }

void Store_Item::Refresh() {
  // Lookup again with the item's own key only when some write happened since the last positioning.
  // The entry's existence must not have changed under the item.
  if (generation == staticdata) return;
  bool existed = cursor.Exists();
  bool path = cursor.HasPath();
  Lookup(shared, primary, partition, path);
  if (cursor.Exists() != existed) AssertFail(ERROR_INTERNAL, SOURCE, 1750);
}

void Store_Item::Wrote() {
  // Other positioned items become stale. This one takes the new generation, because its cursor is
  // the one that wrote.
  staticdata++;
  generation = staticdata;
}

void Store_Item::Release() {
  cursor.Clear();
  EraseKey();
  // A dirty release wrote or deleted an entry. Bumping the generation makes every other item look
  // its key up again.
  if (dirty) {
    dirty = false;
    staticdata++;
  }
}

// ---------------------------------------------------------------------------
// Set-up and shut-down of the data file

void Store_Item::Setup() {
  uint64_t mb = Setup::MemoryChunk();
  // Clamp the chunk to between 64 MB and 1 GB. A setting of 0 gives 64 MB, 100 gives 100 MB and
  // 2000 gives 1024 MB.
  if (mb > MAXCHUNKMB) mb = MAXCHUNKMB;
  uint64_t memchunk = mb * MB;
  if (memchunk < MINCHUNK) memchunk = MINCHUNK;
  WriteWarning("Setting up memchunk to %zu", size_t(memchunk));
  // The chunk size is set before either arena is initialised.
  FastMemory_New::Setup(memchunk);
  Store_lastid = 0;
  char name[32];
  // The data file's name carries the program version, zero-padded to ten digits.
  snprintf(name, sizeof name, "primary.%010u.mem", Setup::ProgramVersion());
  std::string path = Files_Extend(Setup::WorkingDirectory(), name);
  int result = Store_primary.Init(path.c_str());
  Store_secondary.Init();
  // An init result of 0 means the data file started empty, and 2 means it started after a crash.
  // Any other result sets neither flag.
  Store_startedwithemptydata = result == 0;
  Store_startedaftercrash = result == 2;
  Setup::SetStoreStart(StartedWithEmptyData, StartedAfterCrash);
}

void Store_Item::Shutdown(bool remove) {
  // The remove request applies only to the primary arena's file. The secondary arena is simply
  // detached.
  if (Store_primary.Attached()) Store_primary.Detach(remove);
  if (Store_secondary.Attached()) Store_secondary.Detach();
}

void Store_Item::Unlock() { Store_primary.Unlock(); }

bool Store_Item::RecoveredCommit() { return Store_primary.recovered; }

bool Store_Item::FirstInstance() { return Store_primary.instance == 0; }

void Store_Item::SetCommittedHook(void (*hook)()) { FastMemory_Shared::oncommitted = hook; }

bool Store_Item::IsCritical() { return Store_primary.IsCritical() || Store_secondary.IsCritical(); }

void Store_Item::Report() {
  Store_primary.Report();
  Store_secondary.Report();
}

// ---------------------------------------------------------------------------
// Flushable tables

namespace {

using FlushableSet =
    std::set<Store_Flushable*, std::less<Store_Flushable*>, MakeAllocator<Store_Flushable*, FastMemory<100>::Check<16>>>;

FlushableSet& Flushables() {
  // The set is created on first use and never deleted, so tables built or destroyed during static
  // set-up or exit can always register and unregister.
  static FlushableSet* set = new FlushableSet();
  return *set;
}

}  // namespace

// The registry is ordered by address, so flushes and syncs visit tables by address rather than by
// construction order.
Store_Flushable::Store_Flushable() { Flushables().insert(this); }

Store_Flushable::~Store_Flushable() { Flushables().erase(this); }

void Store_Flushable::FlushAll() {
  // Flushes do not nest. The flag stays set until AfterFlush, and while it is set,
  // Store_Variable::Get is fatal.
  if (Store_Item::flushing) AssertFail(ERROR_INTERNAL, SOURCE, 629);
  Store_Item::flushing = true;
  for (Store_Flushable* table : Flushables()) table->Flush();
  // Every table has flushed by now, so the secondary arena is emptied by detaching it and
  // initialising it afresh.
  Store_secondary.Detach();
  Store_secondary.Init();
}

void Store_Flushable::AfterFlush() {
  if (!Store_Item::flushing) AssertFail(ERROR_INTERNAL, SOURCE, 645);
  Store_Item::flushing = false;
  Store_primary.Resize();
  Store_secondary.Resize();
}

void Store_Flushable::SyncAll() {
  // Tables write their pending values into the trie first, so the primary arena's sync includes
  // them.
  for (Store_Flushable* table : Flushables()) table->Sync();
  Store_primary.Sync();
}
