// The store's arenas: size classes and free lists with their accounting,
// growth in place, and the data file (lock name, instances, header bytes,
// page-wise commits, refusal of damaged files, crashes of real processes).
#include "util/fastmem_arena.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/main.h"
#include "support/childprocess.h"
#include "support/privatearena.h"
#include "support/testdir.h"

namespace {

constexpr uint64_t CHUNK = 64 * 1048576;  // the smallest growth step of the data file
const char* const FILE0 = "primary.0000001234.mem";

class ArenaTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FastMemory_New::Setup(CHUNK);
  }
};

// Bytes of a file at an offset (empty when it cannot be read).
std::string ReadAt(const std::string& path, uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string();
  ssize_t r = pread(fd, bytes.data(), size, (off_t)offset);
  close(fd);
  if (r != (ssize_t)size) return std::string();
  return bytes;
}

uint64_t U64(const std::string& bytes, size_t offset) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | (unsigned char)bytes[offset + i];
  return v;
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

// Free, allocated and header bytes account for the whole arena.
void ExpectBalanced(FastMemory_New& a) {
  const FastMemory_SharedData* d = a.data;
  EXPECT_EQ(d->full + d->rounded + d->fragmented + d->free + FASTMEMORY_PAGE, d->allocatedsize);
}

// ---------------------------------------------------------------------------
// Size classes and allocation

TEST(ArenaSizes, ClassesAlignAndCompare) {
  struct Case {
    size_t size, alignment, allocated;
  } cases[] = {{1, 8, 8},          {8, 8, 8},           {504, 8, 504},        {505, 64, 512},
               {4032, 64, 4032},   {4033, 512, 4096},   {32256, 512, 32256},  {32257, 4096, 32768},
               {100000, 4096, 102400}};
  for (const Case& c : cases) {
    EXPECT_EQ(FastMemory_New::Alignment(c.size), c.alignment) << c.size;
    EXPECT_EQ(FastMemory_New::AllocatedSize(c.size), c.allocated) << c.size;
  }
  EXPECT_TRUE(FastMemory_New::SameSize(0, 0));
  EXPECT_FALSE(FastMemory_New::SameSize(0, 1));
  EXPECT_TRUE(FastMemory_New::SameSize(1, 8));
  EXPECT_FALSE(FastMemory_New::SameSize(8, 9));
  EXPECT_TRUE(FastMemory_New::SameSize(4033, 4096));
  EXPECT_FALSE(FastMemory_New::SameSize(504, 505));
}

class ArenaAllocationTest : public PrivateArenaTest {
 protected:
  uint64_t Offset(void* p) { return arena.OffsetOf(p); }
};

TEST_F(ArenaAllocationTest, FirstAllocationTakesTheRestAtThePageBoundary) {
  EXPECT_EQ(arena.First(), nullptr);
  void* p = arena.Allocate(24);
  EXPECT_EQ(Offset(p), FASTMEMORY_PAGE);
  EXPECT_EQ(arena.First(), p);
  EXPECT_EQ(arena.data->free, arena.data->allocatedsize - 4120);
  EXPECT_EQ(arena.data->full, 24u);
  ExpectBalanced(arena);
  // The empty request gets a byte outside the arena and costs nothing.
  EXPECT_NE(arena.Allocate(0), nullptr);
  EXPECT_EQ(arena.data->full, 24u);
}

TEST_F(ArenaAllocationTest, FreedBlockIsReusedOnlyBySizesThatDivideIt) {
  void* a = arena.Allocate(24);
  arena.Allocate(8);  // keeps a from being the rest's neighbour only
  arena.Deallocate(a, 24);
  EXPECT_EQ(arena.Allocate(24), a);
  arena.Deallocate(a, 24);
  uint64_t restbefore = arena.data->free;
  void* b = arena.Allocate(48);
  EXPECT_NE(b, a);
  EXPECT_EQ(arena.data->free, restbefore - 48);
  // A request of 8 searches the lists of 8, 16, 24, ...: it takes the
  // freed block and leaves 16 bytes of it.
  void* c = arena.Allocate(8);
  EXPECT_EQ(c, a);
  EXPECT_EQ(arena.data->segregated8[1].value, Offset(a) + 8);
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, RemainderIsCutIntoFamilyPieces) {
  void* big = arena.Allocate(1280);
  arena.Allocate(8);
  arena.Deallocate(big, 1280);
  void* p = arena.Allocate(600);
  EXPECT_EQ(p, big);
  // 640 taken; 128 bytes on the 8-byte family's list, then 512 on the 64-byte family's.
  EXPECT_EQ(arena.data->segregated8[128 / 8 - 1].value, Offset(big) + 640);
  EXPECT_EQ(arena.data->segregated64[0].value, Offset(big) + 768);
  EXPECT_EQ(arena.data->segregated64[(1280 - 512) / 64].value, 0u);
  EXPECT_EQ(arena.data->rounded, 40u);
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, ShrinkingFreesTheTailInRoundedPieces) {
  void* p = arena.Allocate(10000);
  arena.Reallocate(p, 10000, 100);
  EXPECT_EQ(arena.data->segregated512[(9728 - 4096) / 512].value, Offset(p) + 104);
  EXPECT_EQ(arena.data->segregated8[408 / 8 - 1].value, Offset(p) + 104 + 9728);
  EXPECT_EQ(arena.data->full, 100u);
  EXPECT_EQ(arena.data->rounded, 4u);
  EXPECT_EQ(arena.data->fragmented, 10136u);
  ExpectBalanced(arena);
  // Within the same rounded size only the accounting changes.
  void* q = arena.Allocate(100);
  uint64_t fragmented = arena.data->fragmented;
  arena.Reallocate(q, 100, 97);
  EXPECT_EQ(arena.data->full, 197u);
  EXPECT_EQ(arena.data->fragmented, fragmented);
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, LargerFreeBlockIsSplitBeforeTheRest) {
  // Free blocks of 56 and 3,072 bytes; no multiple of 48 or 16 is free.
  void* a = arena.Allocate(56);
  arena.Allocate(8);
  void* b = arena.Allocate(3072);
  arena.Allocate(8);
  arena.Deallocate(a, 56);
  arena.Deallocate(b, 3072);
  uint64_t rest = arena.data->free;
  // 48 bytes: the smallest larger block (56) gives them; 8 bytes are left.
  EXPECT_EQ(arena.Allocate(48), a);
  EXPECT_EQ(arena.data->segregated8[0].value, Offset(a) + 48);
  // 16 bytes: the 8 left over are too small, 3,072 is split: 16 taken, 496
  // on the 8-byte family's list, 2,560 on the 64-byte family's.
  EXPECT_EQ(arena.Allocate(16), b);
  EXPECT_EQ(arena.data->segregated8[496 / 8 - 1].value, Offset(b) + 16);
  EXPECT_EQ(arena.data->segregated64[(2560 - 512) / 64].value, Offset(b) + 512);
  EXPECT_EQ(arena.data->free, rest);
  ExpectBalanced(arena);
  // A block no larger free one can give comes from the rest.
  void* c = arena.Allocate(4000);
  EXPECT_NE(c, b);
  EXPECT_EQ(arena.data->free, rest - 4032);
  ExpectBalanced(arena);
}

// The rest left when an allocation nearly exhausts it is cut into pieces;
// small requests use those pieces instead of the grown rest.
TEST_F(ArenaAllocationTest, PiecesOfTheUsedUpRestServeSmallRequests) {
  uint64_t take = arena.data->free - 20000;
  void* big = arena.Allocate(take);
  EXPECT_EQ(arena.data->free, 0u);
  uint64_t end = arena.data->allocatedsize;
  // About 20,000 bytes of pieces: 300 blocks of 40 fit in them.
  for (int i = 0; i < 300; i++) {
    void* p = arena.Allocate(40);
    ASSERT_LT(Offset(p), end) << i;
    ASSERT_GE(Offset(p), Offset(big) + take) << i;
  }
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, LargeBlocksGoToTheFirstFitList) {
  void* a = arena.Allocate(40000);  // rounded 40,960
  arena.Allocate(8);
  arena.Deallocate(a, 40000);
  EXPECT_EQ(arena.data->mixed.value, Offset(a));
  // First fit: 33,000 (rounded 36,864) from the freed block; its 4,096 bytes
  // left over are a segregated piece.
  void* b = arena.Allocate(33000);
  EXPECT_EQ(b, a);
  EXPECT_EQ(arena.data->segregated512[0].value, Offset(a) + 36864);
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, GrowsInPlaceInsteadOfRunningOut) {
  char* first = static_cast<char*>(arena.Allocate(1000));
  memset(first, 0x5a, 1000);
  uint64_t before = arena.data->allocatedsize;
  // Larger than the whole arena: it grows, and nothing moves.
  char* big = static_cast<char*>(arena.Allocate(1000000));
  memset(big, 0xa5, 1000000);
  EXPECT_GT(arena.data->allocatedsize, before);
  EXPECT_GE(arena.data->allocatedsize, 4096u + 1000 + 1000000);
  EXPECT_EQ(arena.data->allocatedsize % FASTMEMORY_PRIVATESTEP, 0u);
  for (int i = 0; i < 1000; i++) ASSERT_EQ((unsigned char)first[i], 0x5a);
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, GrowsAfterTheRestWasUsedUp) {
  // Leave at most 32,256 bytes of the rest: it is cut into pieces and free is 0.
  uint64_t take = arena.data->free - 20000;
  arena.Allocate(take);
  EXPECT_EQ(arena.data->free, 0u);
  uint64_t end = arena.data->allocatedsize;
  void* p = arena.Allocate(50000);
  EXPECT_EQ(Offset(p), end);
  EXPECT_GT(arena.data->free, 0u);
  ExpectBalanced(arena);
  arena.Resize();
  ExpectBalanced(arena);
}

// Random allocations, frees and shrinks never overlap, keep their contents
// and keep the accounting balanced.
TEST_F(ArenaAllocationTest, RandomUseKeepsBlocksApartAndAccountingExact) {
  std::mt19937 rng(7);
  struct Block {
    size_t size;
    unsigned char fill;
  };
  std::map<char*, Block> live;
  auto check = [&](char* p, const Block& b) {
    for (size_t i = 0; i < b.size; i += 97) ASSERT_EQ((unsigned char)p[i], b.fill);
    if (b.size) ASSERT_EQ((unsigned char)p[b.size - 1], b.fill);
  };
  for (int step = 0; step < 20000; step++) {
    int op = rng() % 10;
    if (op < 5 || live.empty()) {
      size_t size = rng() % 4 == 0 ? 1 + rng() % 70000 : 1 + rng() % 600;
      char* p = static_cast<char*>(arena.Allocate(size));
      auto next = live.lower_bound(p);
      if (next != live.end()) ASSERT_LE(p + size, next->first);
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second.size, p);
      }
      unsigned char fill = (unsigned char)rng();
      memset(p, fill, size);
      live[p] = Block{size, fill};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      check(it->first, it->second);
      if (op < 8) {
        arena.Deallocate(it->first, it->second.size);
        live.erase(it);
      } else {
        size_t smaller = rng() % (it->second.size + 1);
        arena.Reallocate(it->first, it->second.size, smaller);
        if (smaller == 0) live.erase(it);
        else it->second.size = smaller;
      }
    }
    if (step % 1000 == 0) {
      ExpectBalanced(arena);
      arena.Resize();
    }
  }
  for (auto& [p, b] : live) check(p, b);
  ExpectBalanced(arena);
}

TEST_F(ArenaAllocationTest, ReportNamesTheFigures) {
  arena.Allocate(24);
  arena.Report();
  std::string log = ReadFileText("warnings.log");
  EXPECT_NE(log.find("full 24 rounded 0 fragmented 0 free " + std::to_string(arena.data->free)), std::string::npos)
      << log;
}

TEST(ArenaDeath, FatalMisuse) {
  FastMemory_New::Setup(CHUNK);
  EXPECT_EXIT(FastMemory_New::Setup(CHUNK * 2), testing::KilledBySignal(SIGABRT), "Error #7fa330");
  EXPECT_EXIT(
      {
        FastMemory_Private a;
        a.Init();
        void* p = a.Allocate(100);
        a.Reallocate(p, 100, 200);
      },
      testing::KilledBySignal(SIGABRT), "Error #7fa574");
}

// ---------------------------------------------------------------------------
// The data file

TEST_F(ArenaTest, NewFileIsCreatedUnderItsLockNameWithItsHeader) {
  FastMemory_Shared a;
  EXPECT_EQ(a.Init(FILE0), 0);
  std::string lock = std::string(FILE0) + ".lock";
  EXPECT_FALSE(FileExists(FILE0));
  ASSERT_TRUE(FileExists(lock));
  EXPECT_EQ(FileSize(lock), CHUNK);
  struct stat st {};
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string h = ReadAt(lock, 0, 4096 + 16);
  ASSERT_EQ(h.size(), 4096u + 16);
  EXPECT_EQ(U64(h, 0), CHUNK);                     // allocatedsize
  EXPECT_EQ(U64(h, 8), CHUNK - 4096);              // free: the rest
  EXPECT_EQ(U64(h, 16), 0u);                       // full
  EXPECT_EQ(U64(h, 24), 0u);                       // fragmented
  EXPECT_EQ(U64(h, 32), 0u);                       // rounded
  for (size_t o = 40; o < 1440; o += 8) ASSERT_EQ(U64(h, o), 0u) << o;  // segregated lists
  EXPECT_EQ(U64(h, 1440), 4096u);                  // mixed: the rest at 4,096
  EXPECT_EQ((unsigned char)h[1448], 1);            // open
  EXPECT_EQ(U64(h, 4096), 0u);                     // the rest's link
  EXPECT_EQ(U64(h, 4104), CHUNK - 4096);           // and size
  a.Detach(false);
}

TEST_F(ArenaTest, UnlockGivesThePlainNameAtTheNextCommit) {
  FastMemory_Shared a;
  ASSERT_EQ(a.Init(FILE0), 0);
  std::string lock = std::string(FILE0) + ".lock";
  a.Commit();
  EXPECT_TRUE(FileExists(lock));
  a.Unlock();
  a.Allocate(100);
  EXPECT_TRUE(a.Commit());
  EXPECT_TRUE(FileExists(FILE0));
  EXPECT_FALSE(FileExists(lock));
  EXPECT_NE(ReadFileText("warnings.log").find("mem file unlocked"), std::string::npos);
  // From now on the file carries the lock name only during a commit.
  a.Allocate(100);
  EXPECT_TRUE(a.Commit());
  EXPECT_TRUE(FileExists(FILE0));
  // A commit with nothing dirty writes nothing.
  uint64_t writes = FastMemory_Shared::WriteCount();
  EXPECT_FALSE(a.Commit());
  EXPECT_EQ(FastMemory_Shared::WriteCount(), writes);
  a.Detach(false);
  EXPECT_TRUE(FileExists(FILE0));
}

TEST_F(ArenaTest, CommitWritesRunsOfDirtyPagesHeaderLast) {
  FastMemory_Shared a;
  ASSERT_EQ(a.Init(FILE0), 0);
  ASSERT_EQ(a.OffsetOf(a.Allocate(1048576)), 4096u);  // pages 1 to 256 are ours to write
  a.Commit();
  struct Case {
    std::vector<uint64_t> offsets;
    uint64_t writes;
  } cases[] = {
      {{8192}, 1},                       // one page
      {{8192, 12288, 16384}, 1},         // one run of three
      {{8192, 16384}, 2},                // two runs
      {{4095, 4096}, 2},                 // page 1, then the header page
      {{2000, 4096 * 63, 4096 * 64}, 2}, // a run across a word of the bitset, then the header
  };
  for (const Case& c : cases) {
    for (uint64_t o : c.offsets) {
      char* p = static_cast<char*>(a.At(o));
      a.PrepareForWrite(p, 1);
      *p = 7;
    }
    uint64_t before = FastMemory_Shared::WriteCount();
    EXPECT_TRUE(a.Commit());
    EXPECT_EQ(FastMemory_Shared::WriteCount() - before, c.writes) << c.offsets.front();
  }
  // A range marks every page it touches.
  a.PrepareForWrite(a.At(4096 * 3 - 1), 4098);
  uint64_t before = FastMemory_Shared::WriteCount();
  a.Commit();
  EXPECT_EQ(FastMemory_Shared::WriteCount() - before, 1u);
  a.Detach(false);
  std::string page = ReadAt(FILE0, 8192, 1);
  EXPECT_EQ(page[0], 7);
}

TEST_F(ArenaTest, ReloadKeepsCommittedBytesAndTellsHowTheLastRunEnded) {
  {
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 0);
    char* p = static_cast<char*>(a.Allocate(5000));
    a.PrepareForWrite(p, 5000);
    memset(p, 0x42, 5000);
    a.Detach(false);
  }
  FastMemory_Shared b;
  EXPECT_EQ(b.Init(FILE0), 1);
  EXPECT_EQ(b.data->full, 5000u);
  const char* p = static_cast<const char*>(b.At(4096));
  for (int i = 0; i < 5000; i++) ASSERT_EQ(p[i], 0x42);
  b.Detach(true);
  EXPECT_FALSE(FileExists(FILE0));
  EXPECT_FALSE(FileExists(std::string(FILE0) + ".lock"));
}

TEST_F(ArenaTest, GrowthSurvivesAReload) {
  uint64_t size;
  {
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 0);
    char* p = static_cast<char*>(a.Allocate(150 * 1048576));
    a.PrepareForWrite(p + 150 * 1048576 - 1, 1);
    p[150 * 1048576 - 1] = 9;
    size = a.data->allocatedsize;
    EXPECT_EQ(size % CHUNK, 0u);
    ExpectBalanced(a);
    a.Detach(false);
  }
  EXPECT_EQ(FileSize(FILE0), size);
  FastMemory_Shared b;
  EXPECT_EQ(b.Init(FILE0), 1);
  EXPECT_EQ(static_cast<char*>(b.At(4096))[150 * 1048576 - 1], 9);
  ExpectBalanced(b);
  b.Detach(true);
}

TEST_F(ArenaTest, DamagedFilesAreRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    uint64_t length;
    uint64_t header;  // allocatedsize written into the header
    const char* message;
  } cases[] = {
      {"short", 4096, 1048576, "is shorter than 1 MiB"},
      {"truncated", 1048576, 2 * 1048576, "is shorter than its header says"},
      {"garbage", 1048576, 12345, "has a damaged header"},
  };
  for (const Case& c : cases) {
    std::string bytes(c.length, '\0');
    memcpy(bytes.data(), &c.header, 8);
    WriteFileText(FILE0, bytes);
    EXPECT_EXIT(
        {
          FastMemory_Shared a;
          a.Init(FILE0);
        },
        testing::KilledBySignal(SIGABRT), c.message)
        << c.what;
    EXPECT_EQ(ReadFileText(FILE0), bytes) << c.what;
    remove(FILE0);
  }
}

// The free lists come from the file: a link or size that leaves the arena,
// or a list that loops, ends in a fatal report instead of a wild access or a
// loop without end.
TEST_F(ArenaTest, DamagedFreeListsAreReportedNotFollowed) {
  struct Patch {
    uint64_t offset, value;
  };
  struct Case {
    const char* what;
    std::vector<Patch> patches;
    size_t allocate;
  } cases[] = {
      {"large-block link beyond the arena", {{1440, uint64_t(1) << 40}}, 40000},
      {"unaligned large-block link", {{1440, 4100}}, 40000},
      {"large-block link into the header", {{1440, 8}}, 40000},
      {"segregated link beyond the arena", {{40, uint64_t(1) << 40}}, 8},
      {"large block running past the end", {{4096 + 8, uint64_t(1) << 40}}, 40000},
      {"large-block list looping", {{4096, 4096}, {4096 + 8, 64}}, 40000},
  };
  for (const Case& c : cases) {
    {
      FastMemory_Shared a;
      ASSERT_EQ(a.Init(FILE0), 0) << c.what;
      a.Detach(false);
    }
    int fd = open(FILE0, O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const Patch& p : c.patches) ASSERT_EQ(pwrite(fd, &p.value, 8, (off_t)p.offset), 8);
    close(fd);
    EXPECT_EXIT(
        {
          FastMemory_Shared a;
          a.Init(FILE0);
          a.Allocate(c.allocate);
          a.Allocate(c.allocate);
        },
        testing::KilledBySignal(SIGABRT), "Error #7fa1100")
        << c.what;
    // The child ended holding the file under its lock name.
    remove(FILE0);
    remove((std::string(FILE0) + ".lock").c_str());
  }
}

// ---------------------------------------------------------------------------
// The image of a loaded file

// Writes bytes into the image (the allocator does not mind bytes in its free
// room), marked for the next commit.
void Put(FastMemory_Shared& a, uint64_t offset, const std::string& bytes) {
  char* p = static_cast<char*>(a.At(offset));
  a.PrepareForWrite(p, bytes.size());
  memcpy(p, bytes.data(), bytes.size());
}

std::string Get(const FastMemory_Shared& a, uint64_t offset, size_t size) {
  return std::string(static_cast<const char*>(a.At(offset)), size);
}

TEST_F(ArenaTest, ImageShowsTheFileWithItsHolesAsZeros) {
  const uint64_t middle = 40 * 1048576 + 123;  // across two pages
  const std::string mark(5000, 'm');
  uint64_t size;
  {
    // Only the pages written reach the file: the rest of it stays holes.
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 0);
    size = a.data->allocatedsize;
    ASSERT_GT(size, middle + 4 * FASTMEMORY_PAGE);
    Put(a, 2 * FASTMEMORY_PAGE, "first");
    Put(a, middle, mark);
    Put(a, size - 4, "last");  // the file's last page
    a.Detach(false);
  }
  int fd = open(FILE0, O_RDONLY);
  ASSERT_GE(fd, 0);
  off_t hole = lseek(fd, 0, SEEK_HOLE);
  close(fd);
  ASSERT_LT(uint64_t(hole), middle) << "the file system gave no holes";
  ASSERT_EQ(FileSize(FILE0), size);

  FastMemory_Shared b;
  ASSERT_EQ(b.Init(FILE0), 1);
  ASSERT_EQ(b.data->allocatedsize, size);
  ExpectBalanced(b);
  EXPECT_EQ(Get(b, 2 * FASTMEMORY_PAGE, 5), "first");
  EXPECT_EQ(Get(b, middle, mark.size()), mark);
  EXPECT_EQ(Get(b, size - 4, 4), "last");
  // Around each written range, and far from any, the holes read as zeros.
  for (uint64_t offset : {uint64_t(2 * FASTMEMORY_PAGE + 5), middle - 2 * FASTMEMORY_PAGE, middle + mark.size(),
                          uint64_t(20 * 1048576), size - 3 * FASTMEMORY_PAGE}) {
    std::string zeros(2 * FASTMEMORY_PAGE - offset % FASTMEMORY_PAGE, '\0');
    EXPECT_EQ(Get(b, offset, zeros.size()), zeros) << offset;
  }
  b.Detach(true);
}

// The image is this process's own: what it changes reaches the file through
// a commit only, so a process killed before its commit leaves the file as it
// was, and pages it never changed keep showing what the file holds.
TEST_F(ArenaTest, ChangesReachTheFileOnlyThroughACommit) {
  {
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 0);
    Put(a, 8192, "old page two");
    Put(a, 12288, "old page three");
    a.Detach(false);
  }
  FastMemory_Shared a;
  ASSERT_EQ(a.Init(FILE0), 1);
  std::string held = a.CurrentName();
  Put(a, 8192, "new page two");
  EXPECT_EQ(ReadAt(held, 8192, 12), "old page two");
  EXPECT_TRUE(a.Commit());
  EXPECT_EQ(ReadAt(held, 8192, 12), "new page two");
  EXPECT_EQ(Get(a, 12288, 14), "old page three");

  // Killed after a change it never committed.
  ChildProcess child([&a] {
    Put(a, 12288, "new page three");
    return true;
  });
  ASSERT_TRUE(child.Ok());
  child.Kill();
  EXPECT_EQ(ReadAt(held, 12288, 14), "old page three");

  // Pages marked but left as they were (a changed one, one only read, one
  // never touched) are written back as they are.
  a.PrepareForWrite(a.At(8192), 3 * FASTMEMORY_PAGE);
  EXPECT_TRUE(a.Commit());
  EXPECT_EQ(ReadAt(held, 8192, 12), "new page two");
  EXPECT_EQ(ReadAt(held, 12288, 14), "old page three");
  EXPECT_EQ(ReadAt(held, 16384, 16), std::string(16, '\0'));
  a.Detach(false);

  FastMemory_Shared b;
  ASSERT_EQ(b.Init(FILE0), 1);
  EXPECT_EQ(Get(b, 8192, 12), "new page two");
  EXPECT_EQ(Get(b, 12288, 14), "old page three");
  b.Detach(true);
}

// Room grown after a load lies beyond what the file held then; the commit
// lengthens the file and writes the new room with the file's old last page.
TEST_F(ArenaTest, GrowthBeyondTheLoadedFileIsCommitted) {
  uint64_t size, grown;
  {
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 0);
    size = a.data->allocatedsize;
    a.Detach(false);
  }
  {
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 1);
    a.DoResize();
    grown = a.data->allocatedsize;
    ASSERT_GT(grown, size);
    Put(a, size - 8, "old end|new room");
    Put(a, grown - 3, "end");
    ExpectBalanced(a);
    a.Detach(false);
  }
  EXPECT_EQ(FileSize(FILE0), grown);
  FastMemory_Shared b;
  ASSERT_EQ(b.Init(FILE0), 1);
  EXPECT_EQ(b.data->allocatedsize, grown);
  EXPECT_EQ(Get(b, size - 8, 16), "old end|new room");
  EXPECT_EQ(Get(b, grown - 3, 3), "end");
  ExpectBalanced(b);
  b.Detach(true);
}

// ---------------------------------------------------------------------------
// Several processes and crashes

TEST_F(ArenaTest, SecondProcessTakesTheNextInstance) {
  ChildProcess holder([] {
    static FastMemory_Shared a;
    return a.Init(FILE0) == 0;
  });
  ASSERT_TRUE(holder.Ok());
  {
    FastMemory_Shared b;
    EXPECT_EQ(b.Init(FILE0), 0);
    EXPECT_EQ(b.CurrentName(), std::string(FILE0) + ".1.lock");
    b.Detach(false);
  }
  EXPECT_TRUE(FileExists(std::string(FILE0) + ".1"));
  // A secondary instance never loads an existing file.
  Main_SetSlave(true);
  {
    FastMemory_Shared c;
    EXPECT_EQ(c.Init(FILE0), 0);
    EXPECT_EQ(c.CurrentName(), std::string(FILE0) + ".2.lock");
    c.Detach(true);
  }
  Main_SetSlave(false);
  holder.Kill();
}

TEST_F(ArenaTest, FileOfAKilledProcessIsLoadedAsAfterACrash) {
  // Killed before its first idle moment: the file keeps its lock name.
  ChildProcess first([] {
    static FastMemory_Shared a;
    if (a.Init(FILE0) != 0) return false;
    char* p = static_cast<char*>(a.Allocate(64));
    a.PrepareForWrite(p, 64);
    strcpy(p, "committed");
    a.Commit();
    char* q = static_cast<char*>(a.Allocate(64));
    a.PrepareForWrite(q, 64);
    strcpy(q, "not committed");
    return true;
  });
  ASSERT_TRUE(first.Ok());
  first.Kill();
  ASSERT_TRUE(FileExists(std::string(FILE0) + ".lock"));

  // Killed after it gave the lock name up: the plain name, open flag still set.
  ChildProcess second([] {
    static FastMemory_Shared a;
    if (a.Init(FILE0) != 2) return false;
    if (strcmp(static_cast<char*>(a.At(4096)), "committed") != 0) return false;
    if (a.data->full != 64) return false;
    a.Unlock();
    char* q = static_cast<char*>(a.Allocate(64));
    a.PrepareForWrite(q, 64);
    strcpy(q, "second");
    a.Commit();
    return true;
  });
  ASSERT_TRUE(second.Ok());
  second.Kill();
  ASSERT_TRUE(FileExists(FILE0));

  FastMemory_Shared third;
  EXPECT_EQ(third.Init(FILE0), 2);
  EXPECT_EQ(third.CurrentName(), std::string(FILE0) + ".lock");
  EXPECT_STREQ(static_cast<char*>(third.At(4096)), "committed");
  EXPECT_STREQ(static_cast<char*>(third.At(4096 + 64)), "second");
  EXPECT_EQ(third.data->full, 128u);
  ExpectBalanced(third);
  third.Detach(false);
  FastMemory_Shared fourth;
  EXPECT_EQ(fourth.Init(FILE0), 1);
  fourth.Detach(true);
}

TEST_F(ArenaTest, LockNameThatWasNeverWrittenIsRemovedAndTakenAgain) {
  // A process that died between creating the file and writing its header:
  // the next takes the first name, not a further instance's.
  int fd = open((std::string(FILE0) + ".lock").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, CHUNK), 0);
  close(fd);
  FastMemory_Shared a;
  EXPECT_EQ(a.Init(FILE0), 0);
  EXPECT_EQ(a.CurrentName(), std::string(FILE0) + ".lock");
  EXPECT_NE(ReadFileText("warnings.log").find("was never written"), std::string::npos);
  // The new file took its name by a link: no other name of it is left.
  EXPECT_FALSE(FileExists(std::string(FILE0) + ".1.lock"));
  EXPECT_FALSE(FileExists(std::string(FILE0) + ".lock." + std::to_string(getpid())));
  a.Detach(true);
}

}  // namespace
