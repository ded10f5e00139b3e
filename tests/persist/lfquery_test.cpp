// The file services' path and content queries on real files: kinds from
// lstat, access, names, sizes and blocks (a sparse file beyond 4 GiB), and
// directory listings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "lffix.h"
#include "persist/lowfile.h"
#include "support/warnlog.h"

namespace {

// Relative paths in these tests name files in Dir(), the fixture's working folder: Resolve of
// "./file" gives Dir() + "/file" and Home() gives Dir().
class LowFileQueryTest : public BlindFileServiceTest {};

// Only a regular file counts as readable. Links count as existing but never as directories, even a
// link to a folder or one that points nowhere. A FIFO, a device such as /dev/null, a missing name
// and the empty path count as nothing.
TEST_F(LowFileQueryTest, KindsFollowLstat) {
  WriteFileText("file", "abc");
  ASSERT_EQ(mkdir("dir", 0775), 0);
  ASSERT_EQ(symlink("file", "link"), 0);
  ASSERT_EQ(symlink("dir", "dirlink"), 0);
  ASSERT_EQ(symlink("missing", "dangling"), 0);
  ASSERT_EQ(mkfifo("fifo", 0664), 0);
  // Each row gives a path and the three answers expected from Exists, IsDirectory and Readable.
  struct Case {
    const char* path;
    bool exists, directory, readable;
  };
  for (Case c :
       {Case{"file", true, false, true}, Case{"dir", true, true, false}, Case{"link", true, false, false},
        Case{"dirlink", true, false, false}, Case{"dangling", true, false, false},
        Case{"fifo", false, false, false}, Case{"/dev/null", false, false, false},
        Case{"missing", false, false, false}, Case{"", false, false, false}}) {
    // Failures inside the loop are labelled with the path being checked.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LowFile::Exists(S(c.path)), c.exists);
    EXPECT_EQ(LowFile::IsDirectory(S(c.path)), c.directory);
    EXPECT_EQ(LowFile::Readable(S(c.path)), c.readable);
  }
  // Writable follows links; a dangling one has nothing to write.
  EXPECT_TRUE(LowFile::Writable(S("link")));
  EXPECT_FALSE(LowFile::Writable(S("dangling")));
}

// Creatable needs a free name in a writable folder. Deletable needs an existing file in a writable
// folder. A missing folder or a locked one (0555) refuses both.
TEST_F(LowFileQueryTest, CreatableAndDeletableLookAtTheFolder) {
  WriteFileText("file", "x");
  ASSERT_EQ(mkdir("locked", 0555), 0);
  WriteFileText("locked/inside", "x");  // written before the folder is locked below
  bool root = geteuid() == 0;           // root writes everywhere
  EXPECT_TRUE(LowFile::Creatable(S("new")));
  EXPECT_FALSE(LowFile::Creatable(S("file")));
  EXPECT_TRUE(LowFile::Deletable(S("file")));
  EXPECT_FALSE(LowFile::Deletable(S("new")));
  EXPECT_TRUE(LowFile::Creatable(S(Dir() + "/new")));
  EXPECT_FALSE(LowFile::Creatable(S("nofolder/new")));
  // Both checks equal the root flag, because only root writes into the 0555 folder.
  EXPECT_EQ(LowFile::Creatable(S("locked/new")), root);
  EXPECT_EQ(LowFile::Deletable(S("locked/inside")), root);
  // A path in the root folder has "/" as its folder.
  EXPECT_EQ(LowFile::Creatable(S("/vyl-no-such-file")), access("/", W_OK) == 0);
}

TEST_F(LowFileQueryTest, NamesAndPaths) {
  // The empty name is rejected together with every name that holds one of these characters.
  for (const char* bad : {"a:b", "a<b", "a>b", "a\"b", "a/b", "a\\b", "a|b", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(LowFile::ValidName(S(bad)));
  }
  EXPECT_TRUE(LowFile::ValidName(S("report 2024.txt")));
  // A path accepts '/' and ':', which a name refuses, but the empty path is still invalid.
  EXPECT_TRUE(LowFile::ValidPath(S("a/b:c")));
  EXPECT_FALSE(LowFile::ValidPath(String()));
  EXPECT_FALSE(LowFile::IsDriveAvailable(S("/")));
  WriteFileText("file", "x");
  EXPECT_EQ(T(LowFile::Resolve(S("./file"))), Dir() + "/file");
  // Resolve gives the absolute path of an existing file and empty text for a missing one.
  EXPECT_EQ(T(LowFile::Resolve(S("missing"))), "");
  EXPECT_EQ(T(LowFile::Home()), Dir());
  EXPECT_EQ(T(LowFile::StripName(S("/x/y"))), "y");
  // StripName keeps what follows the last '/', so a trailing slash leaves nothing.
  EXPECT_EQ(T(LowFile::StripName(S("/x/y/"))), "");
  // DirectoryExtend adds a '/' only when the folder lacks one. An empty folder gives the name
  // unchanged.
  EXPECT_EQ(T(LowFile::DirectoryExtend(S("/tmp/"), S("a"))), "/tmp/a");
  EXPECT_EQ(T(LowFile::DirectoryExtend(S("/tmp"), S("a"))), "/tmp/a");
  EXPECT_EQ(T(LowFile::DirectoryExtend(String(), S("a"))), "a");
  EXPECT_EQ(T(LowFile::TemporaryDir(3)), Dir());
  EXPECT_FALSE(LowFile::TemporaryDir(1).IsEmpty());
  // Kinds 0 and 4 give empty text; kind 3 is the fixture's folder.
  EXPECT_TRUE(LowFile::TemporaryDir(0).IsEmpty());
  EXPECT_TRUE(LowFile::TemporaryDir(4).IsEmpty());
  EXPECT_EQ(T(LowFile::GetHostByName(S("example.org"))), "example.org");
}

// A path with a NUL byte would reach the system as its first part only:
// another file than the program named.
TEST_F(LowFileQueryTest, TextWithANulByteNamesNoFile) {
  WriteFileText("file", "abc");
  // The explicit length keeps the 9 bytes after the NUL. Since "file" exists, a call that cut the
  // path at the NUL would succeed and fail these checks.
  String named("file\0.bak", 9);
  ReadingSegment();
  EXPECT_FALSE(LowFile::Exists(named));
  EXPECT_FALSE(LowFile::Readable(named));
  EXPECT_EQ(LowFile::Size(named), 0u);
  EXPECT_TRUE(LowFile::ReadBlock(named, 1).IsEmpty());
  EXPECT_TRUE(LowFile::Resolve(named).IsEmpty());
  EXPECT_FALSE(LowFile::ValidName(named));
  // Delete and Truncate must leave "file" alone, which the final read checks.
  LowFile::Delete(named);
  LowFile::Truncate(named);
  EXPECT_EQ(ReadFileText("file"), "abc");
}

TEST_F(LowFileQueryTest, SizesAndBlocks) {
  struct Case {
    size_t bytes;
    Natural blocks;
  };
  ReadingSegment();
  // Blocks are 512 bytes, rounded up. For example, 513 bytes give 2 blocks, and 40000 / 512 =
  // 78.125 gives 79. An empty file has 0 blocks.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{512, 1}, Case{513, 2}, Case{40000, 79}}) {
    SCOPED_TRACE(c.bytes);
    WriteFileText("f", std::string(c.bytes, 'x'));
    EXPECT_EQ(LowFile::Size(S("f")), c.bytes);
    EXPECT_EQ(LowFile::BlockSize(S("f")), c.blocks);
  }
  EXPECT_EQ(LowFile::Size(S("missing")), 0u);
  EXPECT_EQ(LowFile::BlockSize(S("missing")), 0u);
  // lstat: the link's own size, not its target's.
  ASSERT_EQ(symlink("f", "link"), 0);
  // The link's own content is the one-byte target name "f", so the size is 1 and not the 40000
  // bytes of f.
  EXPECT_EQ(LowFile::Size(S("link")), 1u);
}

TEST_F(LowFileQueryTest, BlocksOfAFortyThousandByteFile) {
  std::string content;
  // A repeating alphabet makes a block read from the wrong offset differ from the expected
  // substring.
  for (int i = 0; i < 40000; ++i) content += char('a' + i % 26);
  WriteFileText("f", content);
  ReadingSegment();
  // Large blocks are 32768 bytes, numbered from 1. 40000 bytes give block 1 in full and 40000 −
  // 32768 = 7232 bytes in block 2. Block 0 and block 3 are null.
  EXPECT_TRUE(LowFile::ReadLargeBlock(S("f"), 0).IsNull());
  EXPECT_EQ(T(LowFile::ReadLargeBlock(S("f"), 1)), content.substr(0, 32768));
  EXPECT_EQ(T(LowFile::ReadLargeBlock(S("f"), 2)), content.substr(32768));
  EXPECT_EQ(LowFile::ReadLargeBlock(S("f"), 2).Length(), 7232u);
  EXPECT_TRUE(LowFile::ReadLargeBlock(S("f"), 3).IsNull());
  // Block n of ReadBlock starts at (n − 1) × 512. Block 79 starts at 39936 and holds the last 64
  // bytes, and block 80 is past the end.
  EXPECT_EQ(T(LowFile::ReadBlock(S("f"), 2)), content.substr(512, 512));
  EXPECT_EQ(T(LowFile::ReadBlock(S("f"), 79)), content.substr(78 * 512));
  EXPECT_TRUE(LowFile::ReadBlock(S("f"), 80).IsNull());
  EXPECT_TRUE(LowFile::ReadBlock(S("missing"), 1).IsNull());
  // A directory yields no block, just as a missing file does.
  EXPECT_TRUE(LowFile::ReadBlock(S("."), 1).IsNull());
}

// Sizes beyond 32 bits saturate, blocks count the full size and block
// offsets are computed in 64 bits.
TEST_F(LowFileQueryTest, SparseFileBeyondFourGigabytes) {
  // The file has "head" at offset 0 and "tail" at 2^32, giving a size of 2^32 + 4 with a hole
  // between.
  const off_t four = off_t(1) << 32;
  int fd = open("sparse", O_RDWR | O_CREAT, 0664);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
  ASSERT_EQ(pwrite(fd, "tail", 4, four), 4);
  close(fd);
  ReadingSegment();
  // 2^32 + 4 does not fit in 32 bits, so Size saturates at 2^32 − 1. BlockSize rounds (2^32 + 4) /
  // 512 up to 8388608 + 1.
  EXPECT_EQ(LowFile::Size(S("sparse")), 4294967295u);
  EXPECT_EQ(LowFile::BlockSize(S("sparse")), 8388609u);
  // Large block 131073 starts at 131072 × 32768 = 2^32. Block 8388609 of 512 bytes starts at the
  // same offset. Computed in 32 bits, either offset would wrap to 0.
  EXPECT_EQ(T(LowFile::ReadLargeBlock(S("sparse"), 131073)), "tail");
  EXPECT_EQ(T(LowFile::ReadLargeBlock(S("sparse"), 1)).substr(0, 4), "head");
  EXPECT_EQ(T(LowFile::ReadBlock(S("sparse"), 8388609)), "tail");
}

TEST_F(LowFileQueryTest, DirectoryListingsAreKeptUntilTheNextFlush) {
  ASSERT_EQ(mkdir("d", 0775), 0);
  for (const char* name : {"a", "b", "c"}) WriteFileText(std::string("d/") + name, "");
  // Only the three files are counted, so "." and ".." are left out.
  EXPECT_EQ(LowFile::DirectorySize(S("d")), 3u);
  // Listing order is not fixed, so the names are compared as a set.
  std::multiset<std::string> names;
  for (Natural n = 1; n <= 3; ++n) {
    names.insert(T(LowFile::DirectoryItemAlias(S("d"), n)));
    // With the folder written "d/", the destination joins it to the name with a single slash.
    EXPECT_EQ(T(LowFile::DirectoryItemDestination(S("d/"), n)),
              "d/" + T(LowFile::DirectoryItemAlias(S("d"), n)));
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"a", "b", "c"}));
  // Items are numbered 1 to DirectorySize, so 0 and 4 are null.
  EXPECT_TRUE(LowFile::DirectoryItemAlias(S("d"), 0).IsNull());
  EXPECT_TRUE(LowFile::DirectoryItemAlias(S("d"), 4).IsNull());
  EXPECT_TRUE(LowFile::DirectoryItemDestination(S("d"), 4).IsNull());
  WriteFileText("d/e", "");
  // The new file "d/e" is unseen until Flush drops the kept listing.
  EXPECT_EQ(LowFile::DirectorySize(S("d")), 3u);
  LowFile::Flush();
  EXPECT_EQ(LowFile::DirectorySize(S("d")), 4u);
  EXPECT_EQ(LowFile::DirectorySize(S("missing")), 0u);
  EXPECT_TRUE(LowFile::DirectoryItemAlias(S("missing"), 1).IsNull());
}

// Opening a FIFO waits for its other end: no built-in may wait on one.
TEST_F(LowFileQueryTest, NothingWaitsOnAFifo) {
  ASSERT_EQ(mkfifo("fifo", 0664), 0);
  // SIGALRM with its default action ends the process, so any call that blocks on the FIFO fails
  // the run after 20 seconds.
  alarm(20);  // a wait ends the test process
  ReadingSegment();
  EXPECT_TRUE(LowFile::ReadBlock(S("fifo"), 1).IsNull());
  EXPECT_TRUE(LowFile::ReadLargeBlock(S("fifo"), 1).IsNull());
  EXPECT_EQ(LowFile::Size(S("fifo")), 0u);
  EXPECT_EQ(LowFile::ImageWidth(S("fifo")), 0u);
  EXPECT_TRUE(LowFile::ImageFormat(S("fifo")).IsNull());
  LowFile::Write(S("fifo"), S("data"));
  LowFile::TransformImage(S("fifo"), S("out.png"), 10, 10, 1);
  WriteFileText("text", "x");
  LowFile::Truncate(S("fifo"));
  alarm(0);
  EXPECT_FALSE(FileExists("out.png"));
  // The earlier reads, Write and Truncate log nothing, since the first warning is
  // TransformImage's.
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_GE(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "TransformImage - cannot read image fifo");
}

}  // namespace
