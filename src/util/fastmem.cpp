// Memory pools: mappings of chunks and big blocks, the statistics warning and
// the bump pool FastMemory_Pool.
#include "util/fastmem.h"

#include <sys/mman.h>

#include <cstdlib>

const char FastMemory_Empty = 0;

namespace {

#if defined(VYL_POISON_POOLS)
// Checked builds keep released pool memory reserved and inaccessible for a
// while instead of unmapping it, so that a stale pointer (a string kept past
// a commit, say) faults at once rather than reading a chunk mapped again at
// the same address. The oldest reservations are given back first.
constexpr size_t QUARANTINE = 4096;
FastMemory_Chunk quarantine[QUARANTINE];
size_t quarantinenext = 0;

void Unmap(void* pointer, size_t size) {
  if (munmap(pointer, size) != 0) AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 96);
}

void Release(void* pointer, size_t size) {
  FASTMEMORY_UNPOISON(pointer, size);
  if (mmap(pointer, size, PROT_NONE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) == MAP_FAILED)
    AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 96);
  FastMemory_Chunk& slot = quarantine[quarantinenext++ % QUARANTINE];
  if (slot.address) Unmap(slot.address, slot.size);
  slot = FastMemory_Chunk{pointer, size};
}
#else
void Release(void* pointer, size_t size) {
  if (munmap(pointer, size) != 0) AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 96);
}
#endif

}  // namespace

void* FastMemory_BigAllocate(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void FastMemory_BigDeallocate(void* pointer, size_t size) { Release(pointer, size); }

void* FastMemory_BigReallocate(void* pointer, size_t oldsize, size_t newsize) {
  void* p = mremap(pointer, oldsize, newsize, MREMAP_MAYMOVE);
  return p == MAP_FAILED ? nullptr : p;
}

void* FastMemory_MapChunk(int tag, size_t size, uint32_t chunkcount, uint32_t allocated) {
  void* p = FastMemory_BigAllocate(size);
  if (!p) {
    WriteWarning("FsstMemory<%d>::AllocateChunk %u failed - chunk count %u - allocated %u", tag, unsigned(size),
                 chunkcount, allocated);
    AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 107);
  }
  return p;
}

void FastMemory_ChunkMapped() {
  if (FastMemory_grew) FastMemory_grew();
}

void FastMemory_ReportMaximum(const FastMemory_Statistics* slots) {
  int best = 0;
  for (int i = 1; i < FASTMEMORY_SLOTS; i++)
    if (slots[i].maximum > slots[best].maximum) best = i;
  WriteWarning("Maximum memory (%lu bytes) consumed by %d (current %d)", (unsigned long)slots[best].maximum, best,
               int(slots[best].current));
}

FastMemory_Pool::~FastMemory_Pool() {
  if (allocated != 0) {
    WriteWarning("~FastMemory_Pool %p allocated=%u", static_cast<void*>(this), allocated);
    AssertFail(ERROR_INTERNAL, "util/fastmem", 142);
  }
  Reset();
  free(chunks);
}

void* FastMemory_Pool::Allocate(size_t size) {
  if (size == 0) return const_cast<char*>(&FastMemory_Empty);
  allocated++;
  if (left < size) {
    void* p = Record(size > FASTMEMORY_CHUNK ? size : FASTMEMORY_CHUNK);
    // A big block stands alone; the current chunk keeps serving small ones.
    if (size > FASTMEMORY_CHUNK) return p;
    top = static_cast<char*>(p);
    left = FASTMEMORY_CHUNK;
  }
  size_t rounded = (size + 7) & ~size_t(7);
  char* block = top;
  top += rounded;
  left -= rounded;
  return block;
}

void* FastMemory_Pool::Record(size_t size) {
  if (chunkcount == FASTMEMORY_CHUNKTABLE) AssertFail(ERROR_INTERNAL, "util/fastmem", 157);
  if (chunkcount == capacity) {
    uint32_t grown = capacity ? capacity * 2 : 16;
    if (grown > FASTMEMORY_CHUNKTABLE) grown = FASTMEMORY_CHUNKTABLE;
    void* table = realloc(chunks, grown * sizeof(FastMemory_Chunk));
    if (!table) AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 154);
    chunks = static_cast<FastMemory_Chunk*>(table);
    capacity = grown;
  }
  void* p = FastMemory_BigAllocate(size);
  if (!p) AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 154);
  chunks[chunkcount++] = FastMemory_Chunk{p, size};
  return p;
}

void FastMemory_Pool::Deallocate(void* pointer, size_t size) {
  if (!pointer || size == 0) return;
  if (size > FASTMEMORY_CHUNK) {
    uint32_t i = 0;
    while (i < chunkcount && chunks[i].address != pointer) i++;
    if (i == chunkcount) AssertFail(ERROR_INTERNAL, "util/fastmem", 189);
    FastMemory_BigDeallocate(pointer, chunks[i].size);
    chunks[i] = chunks[--chunkcount];
  } else {
    // Small blocks are never reused before the pool empties.
    FASTMEMORY_POISON(pointer, size);
  }
  if (--allocated == 0) Reset();
}

void FastMemory_Pool::Reset() {
  allocated = 0;
  for (uint32_t i = 0; i < chunkcount; i++) FastMemory_BigDeallocate(chunks[i].address, chunks[i].size);
  chunkcount = 0;
  left = 0;
}
