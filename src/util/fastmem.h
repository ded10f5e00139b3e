// The memory pools, chosen by lifetime: the static segregated pools
// FastMemory<tag> (general values, long-lived data, protocol messages, object
// vectors), their statistics slots, the allocator adaptor for standard
// containers, the bump pool FastMemory_Pool and the big blocks taken straight
// from the system.
//
// A pool is emptied as a whole (Stop, then Start), never block by block.
// Blocks carry no header: whoever frees a block passes the size it asked for.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "error/errors.h"

#if defined(__SANITIZE_ADDRESS__)
#define VYL_FASTMEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYL_FASTMEMORY_ASAN 1
#endif
#endif

#if defined(VYL_POISON_POOLS) && defined(VYL_FASTMEMORY_ASAN)
#include <sanitizer/asan_interface.h>
// Free and released pool memory is poisoned, so that a stale pointer is caught.
#define FASTMEMORY_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define FASTMEMORY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define FASTMEMORY_POISON(p, n) ((void)(p), (void)(n))
#define FASTMEMORY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Size of a chunk, and the largest block served from the free lists.
constexpr size_t FASTMEMORY_CHUNK = 1048576;
// Number of size classes (free lists) of a pool.
constexpr unsigned FASTMEMORY_CLASSES = 158;
// Entries of a chunk table (a static pool uses at most one less).
constexpr uint32_t FASTMEMORY_CHUNKTABLE = 30000;
// Statistics slots of a static pool.
constexpr int FASTMEMORY_SLOTS = 100;
// Blocks carved at once when a free list runs dry.
constexpr unsigned FASTMEMORY_REFILL = 20;

// A free block: its first 8 bytes link to the next free block of its class.
union FastMemory_Obj {
  FastMemory_Obj* freelistlink;
  char clientdata[8];
};

// One statistics slot: bytes held now, the most held since the pool's start,
// and the allocations since the start.
struct FastMemory_Statistics {
  uint32_t current;
  uint32_t maximum;
  uint32_t alloccount;
};

// One mapping owned by a pool.
struct FastMemory_Chunk {
  void* address;
  size_t size;
};

// Free-list index of a request of s bytes (1 to FASTMEMORY_CHUNK).
constexpr unsigned FastMemory_Index(size_t s) {
  return s <= 256 ? unsigned((s + 7) / 8 - 1)
         : s <= 16384 ? unsigned((s + 255) / 256 + 30)
                      : unsigned((s + 16383) / 16384 + 93);
}

// Block size of a free-list index.
constexpr size_t FastMemory_ClassSize(unsigned index) {
  return index < 32 ? size_t(index + 1) * 8 : index < 95 ? size_t(index - 30) * 256 : size_t(index - 93) * 16384;
}

// The address handed out for requests of 0 bytes; it must never be written.
extern const char FastMemory_Empty;

// Big blocks: private anonymous read-write mappings of exactly the given size.
// BigAllocate and BigReallocate give null when the system refuses.
void* FastMemory_BigAllocate(size_t size);
void FastMemory_BigDeallocate(void* pointer, size_t size);
void* FastMemory_BigReallocate(void* pointer, size_t oldsize, size_t newsize);

// Maps a chunk of a static pool; a refusal is reported and ends the process.
void* FastMemory_MapChunk(int tag, size_t size, uint32_t chunkcount, uint32_t allocated);
// A static pool recorded a new chunk.
void FastMemory_ChunkMapped();
// Called when a pool maps a chunk or an arena hands out untouched space: the
// shell installs it, as its memory state is stale then.
inline void (*FastMemory_grew)() = nullptr;
// Writes the statistics warning for the slot with the largest maximum.
void FastMemory_ReportMaximum(const FastMemory_Statistics* slots);

template <int TAG>
class FastMemory {
 public:
  // Allocation policy that counts into statistics slot `where`.
  template <int where>
  struct Check {
    static_assert(where >= 0 && where < FASTMEMORY_SLOTS, "statistics slot out of range");
    static void* Allocate(size_t size) { return FastMemory::Allocate(size, where); }
    static void Deallocate(void* pointer, size_t size) { FastMemory::Deallocate(pointer, size, where); }
  };

  // Makes the pool ready; no byte may still be in use.
  static void Start() {
    if (used != 0) AssertFail(ERROR_INTERNAL, "util/fastmem", 131);
    for (FastMemory_Obj*& head : freelist) head = nullptr;
    for (FastMemory_Statistics& slot : useddetail) slot = FastMemory_Statistics{};
    startfree = endfree = nullptr;
    chunkcount = 0;
    allocated = 0;
    detect = 1;
    generation++;
  }

  // Empties the pool: every chunk goes back to the system and every pointer
  // into the pool dies. Only Start may follow.
  static void Stop() {
    for (uint32_t i = 0; i < chunkcount; i++) FastMemory_BigDeallocate(chunks[i].address, chunks[i].size);
    chunkcount = 0;
    allocated = 0;
    used = 0;
  }

  static void* Allocate(size_t size) {
    if (!detect) {
      detect = 1;
      AssertFail(ERROR_INTERNAL, "util/fastmem", 159);
    }
    if (size == 0) return const_cast<char*>(&FastMemory_Empty);
    used += uint32_t(size);
    if (size > FASTMEMORY_CHUNK) return AllocateBig(size);
    unsigned index = FastMemory_Index(size);
    FastMemory_Obj* obj = freelist[index];
    if (!obj) return Refill(index, size);
    FASTMEMORY_UNPOISON(obj, sizeof(FastMemory_Obj));
    freelist[index] = obj->freelistlink;
    HandOut(obj, index, size);
    return obj;
  }

  static void* Allocate(size_t size, int slot) {
    Count(size, slot);
    return Allocate(size);
  }

  static void Deallocate(void* pointer, size_t size) {
    if (!pointer || size == 0) return;
    used -= uint32_t(size);
    if (size <= FASTMEMORY_CHUNK) {
      unsigned index = FastMemory_Index(size);
      Push(static_cast<char*>(pointer), FastMemory_ClassSize(index), index);
      return;
    }
    uint32_t i = Find(pointer, 232);
    allocated -= uint32_t(size);
    FastMemory_BigDeallocate(pointer, chunks[i].size);
    chunks[i] = chunks[--chunkcount];
  }

  static void Deallocate(void* pointer, size_t size, int slot) {
    useddetail[slot].current -= uint32_t(size);
    Deallocate(pointer, size);
  }

  static void* Reallocate(void* pointer, size_t oldsize, size_t newsize) {
    if (oldsize == newsize) return pointer;
    if (oldsize <= FASTMEMORY_CHUNK || newsize <= FASTMEMORY_CHUNK) {
      void* block = Allocate(newsize);
      size_t keep = oldsize < newsize ? oldsize : newsize;
      if (keep) std::memcpy(block, pointer, keep);
      Deallocate(pointer, oldsize);
      return block;
    }
    used += uint32_t(newsize - oldsize);
    allocated += uint32_t(newsize - oldsize);
    uint32_t i = Find(pointer, 273);
    chunks[i].size = newsize;
    void* moved = FastMemory_BigReallocate(pointer, oldsize, newsize);
    if (!moved) AssertFail(ERROR_SYSTEMCALL, "util/fastmem", 276);
    chunks[i].address = moved;
    return moved;
  }

  static void* Reallocate(void* pointer, size_t oldsize, size_t newsize, int slot) {
    Count(newsize, slot);
    useddetail[slot].current -= uint32_t(oldsize);
    return Reallocate(pointer, oldsize, newsize);
  }

  // Writes the warning naming the slot that held the most memory.
  static void ReportMaximum() { FastMemory_ReportMaximum(useddetail); }

  static const FastMemory_Statistics& Statistics(int slot) { return useddetail[slot]; }
  // Bytes mapped in the pool's chunks and big blocks.
  static uint32_t Allocated() { return allocated; }
  // Bytes handed out and not given back, in requested sizes.
  static uint32_t Used() { return used; }
  static uint32_t ChunkCount() { return chunkcount; }
  static uint8_t Generation() { return generation; }
  // True once the pool was started.
  static bool Started() { return detect != 0; }

 private:
  static void Count(size_t size, int slot) {
    FastMemory_Statistics& s = useddetail[slot];
    s.current += uint32_t(size);
    if (s.current > s.maximum) s.maximum = s.current;
    s.alloccount++;
  }

  // A block of class `index` leaves the pool for a request of `size` bytes:
  // only the requested bytes become accessible to checked builds.
  static void HandOut(void* block, unsigned index, size_t size) {
    FASTMEMORY_POISON(block, FastMemory_ClassSize(index));
    FASTMEMORY_UNPOISON(block, size);
    (void)block, (void)index, (void)size;
  }

  // Puts a block of `bytes` bytes on the front of free list `index`.
  static void Push(char* block, size_t bytes, unsigned index) {
    FastMemory_Obj* obj = reinterpret_cast<FastMemory_Obj*>(block);
    FASTMEMORY_UNPOISON(obj, sizeof(FastMemory_Obj));
    obj->freelistlink = freelist[index];
    freelist[index] = obj;
    FASTMEMORY_POISON(block, bytes);
    (void)bytes;
  }

  static void* Refill(unsigned index, size_t size) {
    size_t c = FastMemory_ClassSize(index);
    char* first;
    unsigned n = Carve(FASTMEMORY_REFILL, c, first);
    if (n > 1) {
      // The others become the class's free list, in address order.
      for (unsigned k = n - 1; k >= 1; k--) Push(first + k * c, c, index);
    }
    HandOut(first, index, size);
    return first;
  }

  // Takes up to n blocks of c bytes from the current chunk, mapping a new
  // chunk when not even one fits; gives how many were taken.
  static unsigned Carve(unsigned n, size_t c, char*& block) {
    if (c % 8 != 0) AssertFail(ERROR_INTERNAL, "util/fastmem", 42);
    for (;;) {
      size_t b = size_t(endfree - startfree);
      if (b >= n * c || c <= b) {
        if (b < n * c) n = unsigned(b / c);
        block = startfree;
        startfree += n * c;
        return n;
      }
      if (b > 0) {
        // The remainder serves the largest class it can hold.
        unsigned index = FastMemory_Index(b);
        if (FastMemory_ClassSize(index) != b) index--;
        Push(startfree, b, index);
      }
      startfree = static_cast<char*>(Record(FASTMEMORY_CHUNK));
      endfree = startfree + FASTMEMORY_CHUNK;
    }
  }

  static void* AllocateBig(size_t size) { return Record(size); }

  // Maps `size` bytes and keeps them in the chunk table.
  static void* Record(size_t size) {
    void* p = FastMemory_MapChunk(TAG, size, chunkcount, allocated);
    chunks[chunkcount++] = FastMemory_Chunk{p, size};
    if (chunkcount > FASTMEMORY_CHUNKTABLE - 1) AssertFail(ERROR_INTERNAL, "util/fastmem", 110);
    allocated += uint32_t(size);
    FastMemory_ChunkMapped();
    return p;
  }

  // Position of a big block in the chunk table; `line` reports its absence.
  static uint32_t Find(void* pointer, int line) {
    for (uint32_t i = 0; i < chunkcount; i++)
      if (chunks[i].address == pointer) return i;
    AssertFail(ERROR_INTERNAL, "util/fastmem", line);
  }

  static inline FastMemory_Obj* freelist[FASTMEMORY_CLASSES];
  static inline char* startfree;
  static inline char* endfree;
  static inline FastMemory_Chunk chunks[FASTMEMORY_CHUNKTABLE];
  static inline uint32_t chunkcount;
  static inline uint32_t allocated;
  static inline uint32_t used;
  static inline uint8_t detect;
  static inline uint8_t generation;
  static inline FastMemory_Statistics useddetail[FASTMEMORY_SLOTS];
};

// Standard allocator over a pool policy: a Check policy (counted in its
// slot) or a pool class itself (not counted). Stateless; all are equal.
template <class T, class Policy>
class MakeAllocator {
 public:
  using value_type = T;
  using pointer = T*;
  using const_pointer = const T*;
  using reference = T&;
  using const_reference = const T&;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using is_always_equal = std::true_type;

  template <class U>
  struct rebind {
    using other = MakeAllocator<U, Policy>;
  };

  MakeAllocator() noexcept = default;
  template <class U>
  MakeAllocator(const MakeAllocator<U, Policy>&) noexcept {}

  T* address(T& r) const noexcept { return &r; }
  const T* address(const T& r) const noexcept { return &r; }
  size_type max_size() const noexcept { return std::numeric_limits<size_type>::max() / sizeof(T); }

  T* allocate(size_type n, const void* hint = nullptr) {
    static_assert(alignof(T) <= 8, "pool blocks are aligned to 8 bytes");
    (void)hint;
    return static_cast<T*>(Policy::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_type n) { Policy::Deallocate(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const MakeAllocator<U, Policy>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const MakeAllocator<U, Policy>&) const noexcept {
    return false;
  }
};

// The program's standard string type: long-lived text in FastMemory<100>.
using StdString = std::basic_string<char, std::char_traits<char>, MakeAllocator<char, FastMemory<100>::Check<18>>>;

// Bump pool: blocks are taken in order from 1 MiB chunks and never reused;
// the pool empties itself when its last live block is freed.
class FastMemory_Pool {
 public:
  FastMemory_Pool() = default;
  ~FastMemory_Pool();
  FastMemory_Pool(const FastMemory_Pool&) = delete;
  FastMemory_Pool& operator=(const FastMemory_Pool&) = delete;

  void* Allocate(size_t size);
  void Deallocate(void* pointer, size_t size);
  // Gives every chunk back; all blocks die.
  void Reset();
  // Live blocks.
  uint32_t Allocated() const { return allocated; }
  uint32_t ChunkCount() const { return chunkcount; }

 private:
  FastMemory_Chunk* chunks = nullptr;  // grows on demand up to FASTMEMORY_CHUNKTABLE entries
  uint32_t capacity = 0;
  uint32_t chunkcount = 0;
  uint32_t allocated = 0;
  size_t left = 0;
  char* top = nullptr;

  void* Record(size_t size);
};
