// Value compression, the move-to-front compression of values that recur in
// messages: the registry of list users (each gets a compress id), the
// per-connection-and-backend context that keeps one read list and one write
// list per user, the list itself (the last 255 distinct values, most recently
// used first) and the sender's and receiver's algorithm shared by every user.
//
// A value found in the list travels as the one byte of its position and moves
// to the front; a miss travels as the byte 255 and the value's plain form and
// enters at the front, dropping the least recently used value of a full list.
// Sender and receiver stay in step as long as every value written is read, in
// order, on the same connection and backend.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "error/errors.h"
#include "persist/rw.h"
#include "util/fastmem.h"

class Compressable_Context;

// A list user as the registry knows it: it releases its lists when a
// context ends.
class Compressable {
 public:
  virtual ~Compressable() = default;
  virtual void DestroyReadIndex(FastMemory_Pool& pool, void* index) = 0;
  virtual void DestroyWriteIndex(FastMemory_Pool& pool, void* index) = 0;
};

// One list: the count of values held and the values, most recent first.
template <class T>
struct Compressable_Index {
  static constexpr unsigned SIZE = 255;
  uint64_t occupied;
  T values[SIZE];

  // Moves the value at position i to the front.
  void MoveToFront(unsigned i) {
    if (i == 0) return;
    T hit = values[i];
    std::memmove(static_cast<void*>(&values[1]), static_cast<const void*>(&values[0]), i * sizeof(T));
    values[0] = hit;
  }
  // Puts a value at the front; the list must not be full.
  void PushFirst(const T& value) {
    std::memmove(static_cast<void*>(&values[1]), static_cast<const void*>(&values[0]),
                 unsigned(occupied) * sizeof(T));
    values[0] = value;
    occupied++;
  }
};

// The lists of one connection and backend.
class Compressable_Context {
 public:
  // The most list users the registry takes.
  static constexpr uint32_t MAXKINDS = 100000;

  // Enters a list user; its position is its compress id.
  static uint32_t Register(Compressable* kind);
  // A user that goes away leaves its position empty; contexts skip it.
  static void Unregister(uint32_t id);
  // The registered users (for statistics and tests).
  static uint32_t Count() { return compress_count; }
  // Warns with the number of users and empties the registry.
  static void Shutdown();

  // A context drawn from the pool, with empty lists for every user so far.
  static Compressable_Context* Create(FastMemory_Pool& pool, uint32_t cid, uint8_t backend);
  // Releases every list through its user, then the context itself.
  void Destroy();

  // The slot of one user's read or write list (null until first used); the
  // table grows to cover users registered after the context was made.
  void*& GetIndex(uint32_t id, bool read);

  FastMemory_Pool& Pool() { return *pool; }
  uint32_t ConnectionId() const { return cid; }
  uint8_t Backend() const { return backend; }

 private:
  struct Pair {
    void* read;
    void* write;
  };

  FastMemory_Pool* pool;
  uint32_t cid;
  uint8_t backend;
  uint32_t allocated;
  Pair* indexes;

  static inline uint32_t compress_count = 0;
  static Compressable** Table();
};

// What the receiver found.
enum Compressable_Outcome {
  COMPRESS_HIT,        // a list position
  COMPRESS_MISS,       // the byte 255 and a plain form
  COMPRESS_UNKNOWN,    // a position at or past the values held
  COMPRESS_UNREADABLE  // no byte could be read
};

// A list user whose read entries are R, write entries W and offered values V.
template <class R, class W, class V>
class Compressable_Generic : public Compressable {
 public:
  typedef Compressable_Index<R> ReadIndex;
  typedef Compressable_Index<W> WriteIndex;

  uint32_t compressid;

  Compressable_Generic() : compressid(Compressable_Context::Register(this)) {}
  ~Compressable_Generic() override { Compressable_Context::Unregister(compressid); }
  Compressable_Generic(const Compressable_Generic&) = delete;
  Compressable_Generic& operator=(const Compressable_Generic&) = delete;

  void DestroyReadIndex(FastMemory_Pool& pool, void* index) override {
    auto* list = static_cast<ReadIndex*>(index);
    for (unsigned i = 0; i < list->occupied; i++) DestroyRead(pool, list->values[i]);
    pool.Deallocate(list, sizeof(ReadIndex));
  }
  void DestroyWriteIndex(FastMemory_Pool& pool, void* index) override {
    auto* list = static_cast<WriteIndex*>(index);
    for (unsigned i = 0; i < list->occupied; i++) DestroyWrite(pool, list->values[i]);
    pool.Deallocate(list, sizeof(WriteIndex));
  }

  virtual bool IsEqual(const W& entry, const V& value) = 0;
  virtual void DestroyRead(FastMemory_Pool& pool, R& entry) = 0;
  virtual void DestroyWrite(FastMemory_Pool& pool, W& entry) = 0;
  // The plain form of a value, and its entry held once.
  virtual W WriteUncompressed(Compressable_Context& context, const V& value, Writable& out) = 0;
  // A plain form read back as an entry held once, or an empty entry.
  virtual R ReadUncompressed(Compressable_Context& context, Readable& in) = 0;
  virtual void DuplicateRead(R& entry) = 0;
  virtual void DuplicateWrite(W& entry) = 0;
  // The position of the value in the list, or -1; a user may search faster
  // than one IsEqual per entry.
  virtual int Find(const WriteIndex& list, const V& value) {
    for (unsigned i = 0; i < list.occupied; i++)
      if (IsEqual(list.values[i], value)) return int(i);
    return -1;
  }

  WriteIndex* GetWriteIndex(Compressable_Context& context) {
    void*& slot = context.GetIndex(compressid, false);
    if (!slot) slot = NewIndex<W>(context);
    return static_cast<WriteIndex*>(slot);
  }
  ReadIndex* GetReadIndex(Compressable_Context& context) {
    void*& slot = context.GetIndex(compressid, true);
    if (!slot) slot = NewIndex<R>(context);
    return static_cast<ReadIndex*>(slot);
  }

  // Sends a value; returns its entry with one hold for the caller.
  W CompressWrite(Compressable_Context& context, const V& value, Writable& out) {
    WriteIndex* list = GetWriteIndex(context);
    int found = Find(*list, value);
    if (found >= 0) {
      uint8_t position = uint8_t(found);
      out.WriteMem(&position, 1);
      list->MoveToFront(unsigned(found));
      W entry = list->values[0];
      DuplicateWrite(entry);
      return entry;
    }
    uint8_t miss = 255;
    out.WriteMem(&miss, 1);
    W entry = WriteUncompressed(context, value, out);
    PushFirstWrite(context, list, entry);
    DuplicateWrite(entry);
    return entry;
  }

  // Receives a value; returns its entry with one hold for the caller, or an
  // empty entry after a warning. The outcome says what the byte was.
  R ReadUncompress(Compressable_Context& context, Readable& in, Compressable_Outcome* outcome = nullptr) {
    uint8_t b = 0;
    in.ReadMem(&b, 1);
    if (!in.IsOk()) {
      WriteWarning("Compressable_Readable - recno not identified");
      if (outcome) *outcome = COMPRESS_UNREADABLE;
      return R();
    }
    ReadIndex* list = GetReadIndex(context);
    if (b != 255) {
      if (b >= list->occupied) {
        WriteWarning("Compressable_Readable - recno not identified (3) %p: %u >= %u",
                     static_cast<void*>(list), unsigned(b), unsigned(list->occupied));
        if (outcome) *outcome = COMPRESS_UNKNOWN;
        return R();
      }
      list->MoveToFront(b);
      R entry = list->values[0];
      DuplicateRead(entry);
      if (outcome) *outcome = COMPRESS_HIT;
      return entry;
    }
    R entry = ReadUncompressed(context, in);
    PushFirstRead(context, list, entry);
    DuplicateRead(entry);
    if (outcome) *outcome = COMPRESS_MISS;
    return entry;
  }

  // Puts an entry at the front, dropping the last of a full list.
  void PushFirstWrite(Compressable_Context& context, WriteIndex* list, const W& entry) {
    if (list->occupied == WriteIndex::SIZE) {
      DestroyWrite(context.Pool(), list->values[WriteIndex::SIZE - 1]);
      list->occupied--;
    }
    list->PushFirst(entry);
  }
  void PushFirstRead(Compressable_Context& context, ReadIndex* list, const R& entry) {
    if (list->occupied == ReadIndex::SIZE) {
      DestroyRead(context.Pool(), list->values[ReadIndex::SIZE - 1]);
      list->occupied--;
    }
    list->PushFirst(entry);
  }

 private:
  template <class T>
  static Compressable_Index<T>* NewIndex(Compressable_Context& context) {
    void* block = context.Pool().Allocate(sizeof(Compressable_Index<T>));
    auto* list = new (block) Compressable_Index<T>;
    list->occupied = 0;
    return list;
  }
};

// A list user whose entries are plain values: equality compares them, the
// plain form is the value's Write, and R is made from the stream.
template <class R, class W>
class Compressable_Simple : public Compressable_Generic<R, W, W> {
 public:
  bool IsEqual(const W& entry, const W& value) override { return entry == value; }
  void DestroyRead(FastMemory_Pool&, R&) override {}
  void DestroyWrite(FastMemory_Pool&, W&) override {}
  W WriteUncompressed(Compressable_Context&, const W& value, Writable& out) override {
    value.Write(out);
    return value;
  }
  R ReadUncompressed(Compressable_Context&, Readable& in) override { return R(in); }
  void DuplicateRead(R&) override {}
  void DuplicateWrite(W&) override {}
};
