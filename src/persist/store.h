// The store: the key and data streams of trie entries, the access object of
// one entry (Store_Item), table ids, the registry of tables that take part in
// flushes and syncs, and the facade the shell calls (Persistent). The typed
// tables are in persist/store_tables.h, the record types in
// persist/store_records.h.
#pragma once

#include <cstdint>
#include <vector>

#include "persist/memdata.h"
#include "persist/rw.h"
#include "util/fastmem_arena.h"

// The two arenas and what the data file's start-up found.
extern FastMemory_Shared Store_primary;
extern FastMemory_Private Store_secondary;
extern bool Store_startedwithemptydata;
extern bool Store_startedaftercrash;
// The last table id given.
extern uint32_t Store_lastid;

// A key being built: a header and the bytes after it, in the general pool.
struct Store_Key {
  uint32_t allocated;   // capacity in bytes
  uint32_t size;        // bytes written
  unsigned char* data;  // next write position

  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
  MemData_Chunk Chunk() { return MemData_Chunk(Bytes(), size); }
  static Store_Key* Make(uint32_t capacity);
  static void Free(Store_Key* key);
};

// Writes a key so that bytewise order is the order of its fields: naturals
// and 64-bit values most significant first (64-bit ones signed), texts with
// NUL bytes escaped and a terminator.
class Store_KeyWriter : public Writable {
 public:
  ~Store_KeyWriter() override;
  void Write(bool b) override;
  void Write(unsigned int n) override;
  void WriteLL(LongInt n) override;
  void Write(const char* text, unsigned int length) override;
  void WriteMem(const void* source, int length) override;

  static Store_KeyWriter instance;

 private:
  friend class Store_Item;
  void Append(const void* bytes, uint32_t length);
  Store_Key** key = nullptr;  // the key of the item using the writer
};

// Reads a found key back with the inverse encodings.
class Store_KeyReader : public Readable {
 public:
  void Read(bool& b) override;
  void Read(unsigned int& n) override;
  void ReadLL(LongInt& n) override;
  void Read(String& s) override;
  void ReadMem(void* destination, int length) override;
  bool Exhausted() override { return position == bytes.size(); }
  int64_t Remaining() override { return int64_t(bytes.size() - position); }

  // Takes the key of the entry a cursor found.
  void Start(const MemData_Cursor& cursor);
  const std::vector<unsigned char>& Key() const { return bytes; }
  // The key does not decode as the table's key: the entry's leaf is named
  // as damage of its arena.
  [[noreturn]] void Undecodable(int line) const;

  static Store_KeyReader instance;

 private:
  const unsigned char* Take(uint32_t length);
  std::vector<unsigned char> bytes;
  size_t position = 0;
  FastMemory_New* arena = nullptr;  // where the key was found: the arena
  uint64_t at = 0;                  // and its leaf's offset
};

// Reads the data of a trie entry (or of a keyless record).
class Store_DataReader : public Readable {
 public:
  void ReadMem(void* destination, int length) override;
  bool IsOk() override { return ok; }
  void SetOk() override { ok = true; }
  void SetNotOk() override { ok = false; }
  bool Exhausted() override { return position == data.length; }
  int64_t Remaining() override { return int64_t(data.length) - int64_t(position); }

  void Start(MemData_Chunk chunk);

  static Store_DataReader instance;

 private:
  MemData_Chunk data;
  uint32_t position = 0;
  bool ok = true;
};

// Writes the data area of a trie entry, which must be filled exactly.
class Store_DataWriter : public Writable {
 public:
  ~Store_DataWriter() override;
  void WriteMem(const void* source, int length) override;
  void WriteMark(char mark) override;
  void RewriteMark(char mark) override;

  // Starts on an area; the last one must have been filled.
  void Start(unsigned char* area, uint32_t size);
  // Checks that the area was filled.
  void Finish();

  static Store_DataWriter instance;

 private:
  unsigned char* pos = nullptr;
  uint32_t remaining = 0;
  unsigned char* mark = nullptr;
};

// One access to one entry of a trie table: the key, the cursor, a decoded
// copy of the record and whether it was changed.
class Store_Item {
 public:
  Store_Key* key = nullptr;
  void* data = nullptr;  // the decoded copy, owned by the table's template
  MemData_Cursor cursor;
  bool dirty = false;
  uint32_t generation = 0;
  bool shared = false;
  bool primary = true;
  uint32_t partition = 0;

  Store_Item() = default;
  Store_Item(const Store_Item&) = delete;
  Store_Item& operator=(const Store_Item&) = delete;
  ~Store_Item();

  Store_KeyWriter& KeyWriter();
  void ReleaseKeyWriter();
  void EraseKey();

  void Lookup(bool shared, bool primary, uint32_t partition, bool prepareForNext);
  // Looks the key up for stepping; when absent, steps to the next (previous)
  // entry. The key reader, or null when there is no entry.
  Store_KeyReader* Near(bool primary, uint32_t partition, bool backward);
  Store_KeyReader* Next(bool backward, uint32_t step);
  Store_KeyReader* QuickNext(bool backward, uint32_t headsize, uint32_t maximum);
  Store_KeyReader* Seek(bool primary, uint32_t partition, uint32_t address);
  // The item takes the key the reader read as its own.
  void TakeFoundKey();

  Store_DataReader& DataReader();
  Store_DataWriter& DataWriter(uint32_t size);
  void ReleaseDataWriter();

  // Re-positions the cursor when the trie changed since the lookup.
  void Refresh();
  void Release();
  // The trie changed under every other positioned item, not under this one.
  void Wrote();

  FastMemory_New* Arena() const;
  // The found entry's data do not decode as the table's record: the warning
  // of damage at its leaf, before the caller's fatal report.
  void WarnDamaged() const;
  // Stored data read do not fit together (a check above the store found
  // it): the warning of damage names the entry whose data were read last,
  // then the fatal report of the reason, source and line.
  [[noreturn]] static void Unfitting(int reason, const char* source, int line);

  static void Setup();
  static void Shutdown(bool remove);
  static void Unlock();
  static bool IsCritical();
  static void Report();
  static bool StartedWithEmptyData() { return Store_startedwithemptydata; }
  static bool StartedAfterCrash() { return Store_startedaftercrash; }
  // The load completed a write of the data file that a crash had cut off:
  // the file holds everything written before that write began.
  static bool RecoveredCommit();
  // The data file is the first instance's (its plain name has no ".n").
  static bool FirstInstance();
  // Called when a write of the data file has reached the disk, before the
  // write is marked complete.
  static void SetCommittedHook(void (*hook)());
  static void InitialLoadingEnded() {}

  static uint32_t staticdata;  // the store generation
  static bool flushing;

 private:
  Store_KeyReader* Found(bool found);
};

class Store_Table {
 public:
  uint32_t tableid;
  Store_Table() : tableid(++Store_lastid) {}
  static void SkipId() { ++Store_lastid; }
};

// A table that takes part in flushes and syncs.
class Store_Flushable {
 public:
  Store_Flushable();
  Store_Flushable(const Store_Flushable&) = delete;
  Store_Flushable& operator=(const Store_Flushable&) = delete;
  virtual ~Store_Flushable();
  virtual void Flush() = 0;
  virtual void Sync() = 0;

  static void FlushAll();
  static void AfterFlush();
  static void SyncAll();
};

// The store as the shell sees it.
class Persistent {
 public:
  static void Setup() { Store_Item::Setup(); }
  // The protocol engine's states are written first; the engine installs it.
  static inline void (*flushfirst)() = nullptr;
  static void Flush() {
    if (flushfirst) flushfirst();
    Store_Flushable::FlushAll();
  }
  // remove: the data file goes (the application asked for a reset).
  static void Shutdown(bool remove) { Store_Item::Shutdown(remove); }
};
