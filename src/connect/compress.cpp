// The registry of list users and the per-connection compression context.
#include "connect/compress.h"

#include "error/errors.h"

namespace {
const char* const TAG = "connect/compress";
}

Compressable** Compressable_Context::Table() {
  // The registry is a static array of MAXKINDS slots, indexed by compress id.
  static Compressable* table[MAXKINDS];
  return table;
}

uint32_t Compressable_Context::Register(Compressable* kind) {
  // A user past the table is a fault of the program, never a write past it.
  if (compress_count >= MAXKINDS) AssertFail(ERROR_INTERNAL, TAG, 17);
  // Ids are handed out in order and never reused, even after Unregister.
  Table()[compress_count] = kind;
  return compress_count++;
}

void Compressable_Context::Unregister(uint32_t id) {
  // Only the slot is cleared, and the count stays the same, so later ids keep their positions.
  if (id < compress_count) Table()[id] = nullptr;
}

void Compressable_Context::Shutdown() {
  WriteWarning("Compressable_Context::Shutdown with %u", compress_count);
  for (uint32_t i = 0; i < compress_count; i++) Table()[i] = nullptr;
  compress_count = 0;
}

Compressable_Context* Compressable_Context::Create(FastMemory_Pool& pool, uint32_t cid, uint8_t backend) {
  // The context is built in memory from the pool it records, and Destroy gives that memory back to
  // the same pool.
  auto* context = new (pool.Allocate(sizeof(Compressable_Context))) Compressable_Context;
  context->pool = &pool;
  context->cid = cid;
  context->backend = backend;
  context->allocated = compress_count;
  context->indexes = nullptr;
  // With no users registered yet, the table stays null until GetIndex grows it.
  if (context->allocated) {
    context->indexes = static_cast<Pair*>(pool.Allocate(sizeof(Pair) * context->allocated));
    std::memset(static_cast<void*>(context->indexes), 0, sizeof(Pair) * context->allocated);
  }
  return context;
}

void Compressable_Context::Destroy() {
  Compressable** table = Table();
  for (uint32_t i = 0; i < allocated; i++) {
    Compressable* kind = i < compress_count ? table[i] : nullptr;
    // A list user that has gone has a null slot, so its lists cannot be released through it.
    if (!kind) continue;  // its lists go with the pool
    if (indexes[i].read) kind->DestroyReadIndex(*pool, indexes[i].read);
    if (indexes[i].write) kind->DestroyWriteIndex(*pool, indexes[i].write);
  }
  // The pool pointer is copied before the context frees itself, so the last deallocation does not
  // read a freed member.
  FastMemory_Pool* from = pool;
  if (indexes) from->Deallocate(indexes, sizeof(Pair) * allocated);
  from->Deallocate(this, sizeof(Compressable_Context));
}

void*& Compressable_Context::GetIndex(uint32_t id, bool read) {
  // A user registered after the context was made lies past the table. The table then grows to the
  // current user count, keeping the old slots and zeroing the new ones. For example, a context
  // made with 3 users that is asked for id 5 while 7 are registered grows to 7 slots.
  if (id >= allocated) {
    if (id >= compress_count) AssertFail(ERROR_INTERNAL, TAG, 62);
    uint32_t grown = compress_count;
    auto* table = static_cast<Pair*>(pool->Allocate(sizeof(Pair) * grown));
    std::memset(static_cast<void*>(table), 0, sizeof(Pair) * grown);
    if (indexes) {
      std::memcpy(static_cast<void*>(table), indexes, sizeof(Pair) * allocated);
      pool->Deallocate(indexes, sizeof(Pair) * allocated);
    }
    indexes = table;
    allocated = grown;
  }
  return read ? indexes[id].read : indexes[id].write;
}
