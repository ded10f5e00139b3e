// All-or-nothing writes of the data file: a process killed after any write
// of a commit leaves a file that loads as exactly the old or the new image;
// damaged side files are dropped without touching the data file.
#include "persist/sidefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/testdir.h"
#include "util/fastmem_arena.h"

namespace {

constexpr uint64_t CHUNK = 64 * 1048576;
constexpr uint64_t PAGES = 300;  // the block of pages the test writes, from page 1
const char* const FILE0 = "primary.0000004321.mem";

// The runs the new image changes: scattered, of several lengths.
const SideFile_Run RUNS[] = {{1, 2}, {5, 9}, {40, 41}, {63, 66}, {100, 160}, {200, 201}, {299, 301}};

char OldByte(uint64_t page, uint64_t i) { return char(page * 7 + i % 13); }
char NewByte(uint64_t page, uint64_t i) { return char(0xA0 + page + i % 5); }

bool Changed(uint64_t page) {
  for (const SideFile_Run& r : RUNS)
    if (page >= r.first && page < r.end) return true;
  return false;
}

class SideFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FastMemory_New::Setup(CHUNK);
  }
};

// Writes the old or the new bytes into the pages and marks them.
void Fill(FastMemory_Shared& a, bool isnew) {
  for (uint64_t page = 1; page <= PAGES; page++) {
    if (isnew && !Changed(page)) continue;
    char* p = static_cast<char*>(a.At(page * FASTMEMORY_PAGE));
    a.PrepareForWrite(p, FASTMEMORY_PAGE);
    for (uint64_t i = 0; i < FASTMEMORY_PAGE; i++) p[i] = isnew ? NewByte(page, i) : OldByte(page, i);
  }
}

// 0: the old image, 1: the new one, -1: anything else.
int Which(FastMemory_Shared& a, uint64_t oldfull) {
  bool isnew = a.data->full == oldfull + 64;
  if (!isnew && a.data->full != oldfull) return -1;
  for (uint64_t page = 1; page <= PAGES; page++) {
    const char* p = static_cast<const char*>(a.At(page * FASTMEMORY_PAGE));
    for (uint64_t i = 0; i < FASTMEMORY_PAGE; i++)
      if (p[i] != (isnew && Changed(page) ? NewByte(page, i) : OldByte(page, i))) return -1;
  }
  return isnew ? 1 : 0;
}

int stopat = 0, writes = 0;

TEST_F(SideFileTest, AProcessKilledAfterAnyWriteOfACommitLeavesTheOldOrTheNewImage) {
  uint64_t oldfull = 0;
  {
    FastMemory_Shared a;
    ASSERT_EQ(a.Init(FILE0), 0);
    ASSERT_EQ(a.OffsetOf(a.Allocate(PAGES * FASTMEMORY_PAGE)), FASTMEMORY_PAGE);
    Fill(a, false);
    oldfull = a.data->full;
    a.Detach(false);
  }
  bool sawold = false, sawnew = false;
  for (stopat = 1;; stopat++) {
    SCOPED_TRACE(stopat);
    ChildProcess child([] {
      static FastMemory_Shared a;
      if (a.Init(FILE0) == 0) return false;
      Fill(a, true);
      a.Allocate(64);  // the header page changes too
      writes = 0;
      FastMemory_Shared::writehook = [] {
        if (++writes == stopat) raise(SIGKILL);
      };
      a.Commit(true);
      return true;
    });
    bool finished = child.Ok();
    child.Kill();
    FastMemory_Shared b;
    ASSERT_EQ(b.Init(FILE0), 2);
    int which = Which(b, oldfull);
    ASSERT_NE(which, -1);
    EXPECT_FALSE(FileExists(SideFile_Name(FILE0)));
    if (which == 0) sawold = true;
    if (finished) {
      EXPECT_EQ(which, 1);
      b.Detach(true);
      break;
    }
    // Back to the old image for the next round.
    if (which == 1) {
      sawnew = true;  // an interrupted commit completed from its side file
      b.Deallocate(b.At(FASTMEMORY_PAGE * (PAGES + 1)), 64);
      Fill(b, false);
    }
    b.Detach(false);
    ASSERT_LT(stopat, 100);
  }
  EXPECT_TRUE(sawold);
  EXPECT_TRUE(sawnew);
  EXPECT_GT(stopat, int(std::size(RUNS)));
}

// A side file cut anywhere or with a changed byte is dropped and the data
// file stays as it was; a complete one is applied and removed.
TEST_F(SideFileTest, OnlyACompleteSideFileIsApplied) {
  const std::string data = "data", side = SideFile_Name("data");
  std::string image(4 * FASTMEMORY_PAGE, 'n');
  std::vector<SideFile_Run> runs = {{1, 2}, {3, 4}};
  SideFile_Write(side, 4 * FASTMEMORY_PAGE, runs, image.data(), nullptr);
  std::string full = ReadFileText(PathOf(side));
  ASSERT_EQ(full.size(), 24u + 2 * (16 + FASTMEMORY_PAGE) + 24);
  struct Case {
    std::string bytes;
    bool applied;
  } cases[] = {
      {full, true},
      {"", false},
      {full.substr(0, 24), false},
      {full.substr(0, full.size() - 1), false},
      {full.substr(0, full.size() - 24), false},
      {full.substr(0, 100) + 'x' + full.substr(101), false},
      {full.substr(0, full.size() - 30) + 'x' + full.substr(full.size() - 29), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    WriteFileText(PathOf(data), std::string(2 * FASTMEMORY_PAGE, 'o'));
    WriteFileText(PathOf(side), c.bytes);
    int fd = open(data.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SideFile_Apply(side, fd), c.applied);
    close(fd);
    EXPECT_FALSE(FileExists(PathOf(side)));
    std::string after = ReadFileText(PathOf(data));
    if (c.applied) {
      ASSERT_EQ(after.size(), 4 * FASTMEMORY_PAGE);  // grown to the recorded length
      EXPECT_EQ(after.substr(0, FASTMEMORY_PAGE), std::string(FASTMEMORY_PAGE, 'o'));
      EXPECT_EQ(after.substr(FASTMEMORY_PAGE, FASTMEMORY_PAGE), std::string(FASTMEMORY_PAGE, 'n'));
      EXPECT_EQ(after.substr(2 * FASTMEMORY_PAGE, FASTMEMORY_PAGE), std::string(FASTMEMORY_PAGE, '\0'));
      EXPECT_EQ(after.substr(3 * FASTMEMORY_PAGE), std::string(FASTMEMORY_PAGE, 'n'));
    } else {
      EXPECT_EQ(after, std::string(2 * FASTMEMORY_PAGE, 'o'));
    }
  }
  int fd = open(data.c_str(), O_RDWR);
  EXPECT_FALSE(SideFile_Apply(side, fd));  // none at all
  close(fd);
}

}  // namespace
