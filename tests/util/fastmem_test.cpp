// Memory pools: size classes, carving and refills, free-list reuse, big
// blocks, reallocation, statistics slots, container allocators, the bump pool
// and the fatal reports.
#include "util/fastmem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/testdir.h"
#include "util/setup.h"

namespace {

// A pool of its own for these tests, emptied before and after each one.
using Pool = FastMemory<7>;

class FastMemoryTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Setup::SetWorkingDirectory(Dir());
    Pool::Stop();
    Pool::Start();
  }
  void TearDown() override {
    Pool::Stop();
    TempDirTest::TearDown();
  }
  std::string Warnings() { return ReadFileText(PathOf("warnings.log")); }
};

char* Bytes(void* p) { return static_cast<char*>(p); }

TEST_F(FastMemoryTest, SizeClassBoundaries) {
  struct Case {
    size_t size;
    unsigned index;
    size_t classsize;
  };
  const Case cases[] = {
      {1, 0, 8},           {8, 0, 8},           {9, 1, 16},          {255, 31, 256},         {256, 31, 256},
      {257, 32, 512},      {512, 32, 512},      {513, 33, 768},      {16383, 94, 16384},     {16384, 94, 16384},
      {16385, 95, 32768},  {32768, 95, 32768},  {32769, 96, 49152},  {1048575, 157, 1048576}, {1048576, 157, 1048576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(FastMemory_Index(c.size), c.index);
    EXPECT_EQ(FastMemory_ClassSize(c.index), c.classsize);
    // Two requests in a row from a fresh refill lie one class size apart.
    if (c.classsize * 2 <= FASTMEMORY_CHUNK) {
      char* a = Bytes(Pool::Allocate(c.size));
      char* b = Bytes(Pool::Allocate(c.size));
      EXPECT_EQ(size_t(b - a), c.classsize);
      Pool::Deallocate(b, c.size);
      Pool::Deallocate(a, c.size);
    }
  }
  EXPECT_EQ(Pool::Used(), 0u);
}

TEST_F(FastMemoryTest, LargestPooledClassAndFirstBigBlock) {
  // 1,048,576 bytes is still a pooled block: a whole chunk of its own.
  void* pooled = Pool::Allocate(1048576);
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  EXPECT_EQ(Pool::Allocated(), 1048576u);
  Pool::Deallocate(pooled, 1048576);
  EXPECT_EQ(Pool::Allocate(1048000), pooled);  // same class, reused
  EXPECT_EQ(Pool::Allocated(), 1048576u);

  // One byte more is a big block: a mapping of exactly its size.
  char* big = Bytes(Pool::Allocate(1048577));
  EXPECT_EQ(Pool::ChunkCount(), 2u);
  EXPECT_EQ(Pool::Allocated(), 1048576u + 1048577u);
  big[0] = 1;
  big[1048576] = 2;
  Pool::Deallocate(big, 1048577);
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  EXPECT_EQ(Pool::Allocated(), 1048576u);
  EXPECT_EQ(Pool::Used(), 1048000u);
}

TEST_F(FastMemoryTest, ZeroBytes) {
  void* a = Pool::Allocate(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Pool::Allocate(0), a);
  EXPECT_EQ(Pool::Used(), 0u);
  EXPECT_EQ(Pool::ChunkCount(), 0u);
  Pool::Deallocate(a, 0);
  Pool::Deallocate(nullptr, 16);
  EXPECT_EQ(Pool::Used(), 0u);
}

TEST_F(FastMemoryTest, FreedBlocksComeBackLastInFirstOut) {
  void* a = Pool::Allocate(40);
  void* b = Pool::Allocate(40);
  void* c = Pool::Allocate(40);
  Pool::Deallocate(a, 40);
  Pool::Deallocate(c, 40);
  EXPECT_EQ(Pool::Allocate(33), c);  // 33 and 40 share the class of 40
  EXPECT_EQ(Pool::Allocate(40), a);
  EXPECT_NE(Pool::Allocate(40), b);
  // A freed block serves only its own class.
  Pool::Deallocate(b, 40);
  EXPECT_NE(Pool::Allocate(48), b);
  EXPECT_EQ(Pool::Allocate(40), b);
}

TEST_F(FastMemoryTest, RefillCarvesTwentyBlocksInAddressOrder) {
  char* first = Bytes(Pool::Allocate(64));
  // A second class carves its own 20 blocks right after the first class's.
  char* other = Bytes(Pool::Allocate(24));
  EXPECT_EQ(other, first + 20 * 64);
  for (int k = 1; k < 20; k++) EXPECT_EQ(Bytes(Pool::Allocate(64)), first + k * 64) << k;
  // The 21st block of the class comes from a new refill.
  EXPECT_EQ(Bytes(Pool::Allocate(64)), first + 20 * 64 + 20 * 24);
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  EXPECT_EQ(Pool::Used(), 21u * 64 + 24);
}

TEST_F(FastMemoryTest, LastBlocksOfAChunkAndItsRemainder) {
  // Each row drives the current chunk down to a remainder, then asks for a
  // class that no longer fits: the remainder joins the largest class it can
  // hold and the request is served from a new chunk.
  struct Case {
    std::vector<size_t> sizes;  // carved in turn from a fresh chunk
    size_t remainder;
    size_t joins;  // class that the remainder serves
  };
  const Case cases[] = {
      {{114688, 7936}, 512, 512},     // exactly a class size
      {{24, 49152, 5888}, 288, 256},  // between classes: the class below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remainder);
    Pool::Stop();
    Pool::Start();
    char* start = Bytes(Pool::Allocate(c.sizes[0]));
    for (size_t i = 1; i < c.sizes.size(); i++) Pool::Allocate(c.sizes[i]);
    EXPECT_EQ(Pool::ChunkCount(), 1u);
    char* fresh = Bytes(Pool::Allocate(1024));
    EXPECT_EQ(Pool::ChunkCount(), 2u);
    EXPECT_TRUE(fresh < start || fresh >= start + FASTMEMORY_CHUNK);
    EXPECT_EQ(Bytes(Pool::Allocate(c.joins)), start + FASTMEMORY_CHUNK - c.remainder);
  }
  // When fewer than 20 blocks fit, the chunk gives as many as it holds:
  // 114,688-byte blocks, 9 to a chunk, then a new chunk.
  Pool::Stop();
  Pool::Start();
  char* first = Bytes(Pool::Allocate(114688));
  for (int k = 1; k < 9; k++) EXPECT_EQ(Bytes(Pool::Allocate(114688)), first + k * 114688);
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  Pool::Allocate(114688);
  EXPECT_EQ(Pool::ChunkCount(), 2u);
}

TEST_F(FastMemoryTest, ReallocateSmallKeepsTheContents) {
  char* a = Bytes(Pool::Allocate(100));
  for (int i = 0; i < 100; i++) a[i] = char(i);
  char* b = Bytes(Pool::Reallocate(a, 100, 200));
  ASSERT_NE(a, b);
  for (int i = 0; i < 100; i++) ASSERT_EQ(b[i], char(i));
  EXPECT_EQ(Pool::Used(), 200u);
  EXPECT_EQ(Pool::Reallocate(b, 200, 200), b);
  char* c = Bytes(Pool::Reallocate(b, 200, 10));
  for (int i = 0; i < 10; i++) ASSERT_EQ(c[i], char(i));
  EXPECT_EQ(Pool::Used(), 10u);
  // The old block went back to its class.
  EXPECT_EQ(Pool::Allocate(200), b);
  // Growing a small block into a big one and back.
  char* big = Bytes(Pool::Reallocate(c, 10, 3000000));
  for (int i = 0; i < 10; i++) ASSERT_EQ(big[i], char(i));
  EXPECT_EQ(Pool::ChunkCount(), 2u);
  char* small = Bytes(Pool::Reallocate(big, 3000000, 50));
  for (int i = 0; i < 10; i++) ASSERT_EQ(small[i], char(i));
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  EXPECT_EQ(Pool::Used(), 250u);
}

TEST_F(FastMemoryTest, ReallocateBigKeepsTheTableConsistent) {
  void* small = Pool::Allocate(16);
  char* a = Bytes(Pool::Allocate(2000000));
  void* b = Pool::Allocate(5000000);
  uint32_t allocated = Pool::Allocated();
  std::memset(a, 7, 2000000);
  char* grown = Bytes(Pool::Reallocate(a, 2000000, 9000000));
  EXPECT_EQ(grown[1999999], 7);
  grown[8999999] = 1;
  EXPECT_EQ(Pool::Allocated(), allocated + 7000000);
  EXPECT_EQ(Pool::Used(), 16u + 9000000 + 5000000);
  EXPECT_EQ(Pool::ChunkCount(), 3u);
  char* shrunk = Bytes(Pool::Reallocate(grown, 9000000, 1500000));
  EXPECT_EQ(shrunk[1499999], 7);
  EXPECT_EQ(Pool::Allocated(), allocated - 500000);
  // Both big blocks are still found by address when freed.
  Pool::Deallocate(b, 5000000);
  Pool::Deallocate(shrunk, 1500000);
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  EXPECT_EQ(Pool::Allocated(), FASTMEMORY_CHUNK);
  Pool::Deallocate(small, 16);
  EXPECT_EQ(Pool::Used(), 0u);
}

TEST_F(FastMemoryTest, StatisticsSlots) {
  void* a = Pool::Allocate(100, 5);
  void* b = Pool::Allocate(300, 5);
  Pool::Deallocate(a, 100, 5);
  void* c = Pool::Reallocate(b, 300, 1000, 5);
  const FastMemory_Statistics& s = Pool::Statistics(5);
  EXPECT_EQ(s.current, 1000u);
  EXPECT_EQ(s.maximum, 1300u);  // both blocks exist while the contents move
  EXPECT_EQ(s.alloccount, 3u);
  Pool::Deallocate(c, 1000, 5);
  EXPECT_EQ(s.current, 0u);
  EXPECT_EQ(s.alloccount, 3u);
  EXPECT_EQ(Pool::Statistics(4).alloccount, 0u);
  // A restart clears the slots and counts a generation.
  uint8_t generation = Pool::Generation();
  Pool::Stop();
  Pool::Start();
  EXPECT_EQ(Pool::Statistics(5).maximum, 0u);
  EXPECT_EQ(Pool::Generation(), uint8_t(generation + 1));
}

TEST_F(FastMemoryTest, ReportMaximumNamesTheLowestOfTheLargest) {
  void* a = Pool::Allocate(1000, 9);
  void* b = Pool::Allocate(1000, 3);
  void* c = Pool::Allocate(999, 2);
  Pool::Deallocate(b, 1000, 3);
  Pool::ReportMaximum();
  EXPECT_NE(Warnings().find(": Maximum memory (1000 bytes) consumed by 3 (current 0)\n"), std::string::npos)
      << Warnings();
  Pool::Deallocate(a, 1000, 9);
  Pool::Deallocate(c, 999, 2);
}

TEST_F(FastMemoryTest, ContainersOnPoolAllocators) {
  using Slot = Pool::Check<13>;
  {
    std::vector<int, MakeAllocator<int, Slot>> v;
    for (int i = 0; i < 1000; i++) v.push_back(i);
    EXPECT_EQ(Pool::Statistics(13).current, v.capacity() * sizeof(int));
    using Map = std::map<int, int, std::less<int>, MakeAllocator<std::pair<const int, int>, Slot>>;
    Map m;
    for (int i = 0; i < 500; i++) m[i * 7 % 500] = i;
    EXPECT_EQ(m.size(), 500u);
    EXPECT_EQ(m.begin()->first, 0);
    using Hash = std::unordered_map<int, int, std::hash<int>, std::equal_to<int>,
                                    MakeAllocator<std::pair<const int, int>, Pool>>;
    Hash h;
    for (int i = 0; i < 500; i++) h[i] = -i;
    EXPECT_EQ(h[499], -499);
    EXPECT_GT(Pool::Used(), Pool::Statistics(13).current);  // the hash map counts in no slot
  }
  EXPECT_EQ(Pool::Statistics(13).current, 0u);
  EXPECT_GT(Pool::Statistics(13).alloccount, 500u);
  EXPECT_EQ(Pool::Used(), 0u);

  MakeAllocator<int, Slot> x;
  MakeAllocator<double, Slot> y(x);
  EXPECT_TRUE(x == y);
  EXPECT_FALSE(x != y);
  EXPECT_EQ(x.max_size(), SIZE_MAX / sizeof(int));
}

TEST_F(FastMemoryTest, StandardStringLivesInTheLongLivedPool) {
  if (FastMemory<100>::Used() == 0) {
    FastMemory<100>::Stop();
    FastMemory<100>::Start();
  }
  uint32_t before = FastMemory<100>::Statistics(18).current;
  {
    StdString s(100, 'x');
    s += "tail";
    EXPECT_EQ(s.size(), 104u);
    EXPECT_GT(FastMemory<100>::Statistics(18).current, before);
    StdString t = s;
    EXPECT_EQ(t, s);
  }
  EXPECT_EQ(FastMemory<100>::Statistics(18).current, before);
}

TEST_F(FastMemoryTest, StopGivesEverythingBack) {
  for (int i = 0; i < 100; i++) Pool::Allocate(20000);
  Pool::Allocate(3000000);
  EXPECT_GT(Pool::ChunkCount(), 2u);
  Pool::Stop();
  EXPECT_EQ(Pool::ChunkCount(), 0u);
  EXPECT_EQ(Pool::Allocated(), 0u);
  EXPECT_EQ(Pool::Used(), 0u);
  Pool::Start();
  void* p = Pool::Allocate(8);
  EXPECT_EQ(Pool::ChunkCount(), 1u);
  Pool::Deallocate(p, 8);
}

// Bump pool.

TEST(FastMemoryPoolTest, LastBlockReleasesEveryChunk) {
  FastMemory_Pool pool;
  EXPECT_EQ(pool.Allocate(0), pool.Allocate(0));
  EXPECT_EQ(pool.Allocated(), 0u);
  char* a = Bytes(pool.Allocate(5));
  char* b = Bytes(pool.Allocate(12));
  char* c = Bytes(pool.Allocate(1));
  EXPECT_EQ(b, a + 8);  // sizes round up to 8
  EXPECT_EQ(c, b + 16);
  EXPECT_EQ(pool.Allocated(), 3u);
  EXPECT_EQ(pool.ChunkCount(), 1u);
  pool.Deallocate(b, 12);
  pool.Deallocate(a, 5);
  EXPECT_EQ(pool.ChunkCount(), 1u);  // space is not reused before the last block goes
  EXPECT_EQ(Bytes(pool.Allocate(8)), c + 8);
  pool.Deallocate(c, 1);
  pool.Deallocate(c + 8, 8);
  EXPECT_EQ(pool.Allocated(), 0u);
  EXPECT_EQ(pool.ChunkCount(), 0u);
}

TEST(FastMemoryPoolTest, BigBlocksLeaveTheCurrentChunkUsable) {
  FastMemory_Pool pool;
  char* a = Bytes(pool.Allocate(100));
  char* big = Bytes(pool.Allocate(2 * 1048576));
  big[2 * 1048576 - 1] = 1;
  EXPECT_EQ(pool.ChunkCount(), 2u);
  EXPECT_EQ(Bytes(pool.Allocate(8)), a + 104);
  pool.Deallocate(big, 2 * 1048576);
  EXPECT_EQ(pool.ChunkCount(), 1u);
  // A request that does not fit in what is left opens a new chunk.
  char* rest = Bytes(pool.Allocate(1048576 - 112));
  EXPECT_EQ(rest, a + 112);
  EXPECT_NE(Bytes(pool.Allocate(8)), rest + 1048576 - 112);
  EXPECT_EQ(pool.ChunkCount(), 2u);
  pool.Reset();
  EXPECT_EQ(pool.Allocated(), 0u);
  EXPECT_EQ(pool.ChunkCount(), 0u);
}

// Fatal reports.

using FastMemoryDeathTest = FastMemoryTest;

TEST_F(FastMemoryDeathTest, PoolNeverStarted) {
  EXPECT_EXIT(FastMemory<8>::Allocate(8), testing::KilledBySignal(SIGABRT), "Error #7fa159");
}

TEST_F(FastMemoryDeathTest, StartWithBytesInUse) {
  Pool::Allocate(8);
  EXPECT_EXIT(Pool::Start(), testing::KilledBySignal(SIGABRT), "Error #7fa131");
}

TEST_F(FastMemoryDeathTest, BigBlockNotInTheTable) {
  void* a = Pool::Allocate(2000000);
  char other[16];
  EXPECT_EXIT(Pool::Deallocate(other, 2000000), testing::KilledBySignal(SIGABRT), "Error #7fa232");
  EXPECT_EXIT(Pool::Reallocate(other, 2000000, 3000000), testing::KilledBySignal(SIGABRT), "Error #7fa273");
  Pool::Deallocate(a, 2000000);
}

TEST_F(FastMemoryDeathTest, ChunkTableHoldsAtMost29999Chunks) {
  EXPECT_EXIT(
      {
        for (int i = 0; i < 29999; i++) Pool::Allocate(FASTMEMORY_CHUNK + 1);
        fprintf(stderr, "29999 chunks\n");
        Pool::Allocate(FASTMEMORY_CHUNK + 1);
      },
      testing::KilledBySignal(SIGABRT), "29999 chunks\n(.|\n)*Error #7fa110");
}

// Leaves the process 64 MiB of address space more than it uses now.
void LimitAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  rlim_t size = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) size = std::stoull(line.substr(7)) * 1024;
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = size + (64 << 20);
  setrlimit(RLIMIT_AS, &limit);
}

TEST_F(FastMemoryDeathTest, RefusedMapping) {
  EXPECT_EXIT(
      {
        LimitAddressSpace();
        Pool::Allocate(1 << 30);
      },
      testing::KilledBySignal(SIGABRT), "Error #3fa107");
  EXPECT_NE(Warnings().find(": FsstMemory<7>::AllocateChunk 1073741824 failed - chunk count 0 - allocated 0\n"),
            std::string::npos)
      << Warnings();
  // Growing a big block and mapping for a bump pool fail the same way.
  void* big = Pool::Allocate(2000000);
  EXPECT_EXIT(
      {
        LimitAddressSpace();
        Pool::Reallocate(big, 2000000, size_t(1) << 30);
      },
      testing::KilledBySignal(SIGABRT), "Error #3fa276");
  EXPECT_EXIT(
      {
        LimitAddressSpace();
        FastMemory_Pool pool;
        pool.Allocate(size_t(1) << 30);
      },
      testing::KilledBySignal(SIGABRT), "Error #3fa154");
  Pool::Deallocate(big, 2000000);
}

TEST(FastMemoryPoolDeathTest, DestroyedWithLiveBlocks) {
  EXPECT_EXIT(
      {
        FastMemory_Pool pool;
        pool.Allocate(8);
      },
      testing::KilledBySignal(SIGABRT), "Error #7fa142");
}

TEST(FastMemoryPoolDeathTest, BigBlockNotInItsTable) {
  EXPECT_EXIT(
      {
        FastMemory_Pool pool;
        char other[16];
        pool.Allocate(8);
        pool.Deallocate(other, 2000000);
      },
      testing::KilledBySignal(SIGABRT), "Error #7fa189");
}

TEST(FastMemoryPoolDeathTest, ChunkTableFull) {
  EXPECT_EXIT(
      {
        FastMemory_Pool pool;
        for (int i = 0; i < 30000; i++) pool.Allocate(FASTMEMORY_CHUNK);
        fprintf(stderr, "30000 chunks\n");
        pool.Allocate(FASTMEMORY_CHUNK);
      },
      testing::KilledBySignal(SIGABRT), "30000 chunks\n(.|\n)*Error #7fa157");
}

// Checked builds make memory of an emptied pool unusable.

bool DiedAbnormally(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

TEST_F(FastMemoryDeathTest, StalePointerAfterStopFaults) {
#if !defined(VYL_POISON_POOLS)
  GTEST_SKIP() << "pool poisoning is off in this build";
#else
  char* a = Bytes(Pool::Allocate(64));
  char* big = Bytes(Pool::Allocate(2000000));
  a[0] = 'x';
  Pool::Stop();
  Pool::Start();
  // New chunks never take the addresses of the emptied ones.
  for (int i = 0; i < 50; i++) {
    char* p = Bytes(Pool::Allocate(FASTMEMORY_CHUNK));
    EXPECT_TRUE(p + FASTMEMORY_CHUNK <= a || p > a);
  }
  EXPECT_EXIT(
      {
        volatile char c = a[0];
        (void)c;
        exit(0);
      },
      DiedAbnormally, "");
  EXPECT_EXIT(
      {
        big[10] = 1;
        exit(0);
      },
      DiedAbnormally, "");
#endif
}

TEST_F(FastMemoryDeathTest, FreedAndUnrequestedBytesAreOffLimits) {
#if !defined(VYL_POISON_POOLS) || !defined(VYL_FASTMEMORY_ASAN)
  GTEST_SKIP() << "needs pool poisoning and AddressSanitizer";
#else
  char* a = Bytes(Pool::Allocate(20));
  a[19] = 1;
  EXPECT_EXIT(
      {
        a[20] = 1;  // within the 24-byte class, past the request
        exit(0);
      },
      DiedAbnormally, "use-after-poison");
  Pool::Deallocate(a, 20);
  EXPECT_EXIT(
      {
        a[8] = 1;
        exit(0);
      },
      DiedAbnormally, "use-after-poison");
  char* b = Bytes(Pool::Allocate(24));
  EXPECT_EQ(a, b);
  b[23] = 1;
#endif
}

}  // namespace
