// The file services' actions on real files: the tree and modes they leave,
// appends, renames within a folder, truncation and deletion, and the
// watched values each change recomputes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lffix.h"
#include "persist/lowfile.h"
#include "support/warnlog.h"

namespace {

class LowFileActionTest : public BlindFileServiceTest {
 protected:
  void SetUp() override {
    BlindFileServiceTest::SetUp();
    mask = umask(0);
  }
  void TearDown() override {
    umask(mask);
    BlindFileServiceTest::TearDown();
  }
  mode_t mask = 0;
};

mode_t Mode(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(LowFileActionTest, ProgramTreeWithItsModes) {
  LowFile::CreateDir(S("out"));
  LowFile::CreateDir(S("out"));  // exists: nothing happens
  LowFile::Create(S("out/a.txt"));
  LowFile::Write(S("out/a.txt"), S("one\n"));
  LowFile::Write(S("out/a.txt"), S("two\n"));
  LowFile::Create(S("out/a.txt"));  // exists: kept as it is
  LowFile::Create(S("out/b.txt"));
  LowFile::Write(S("out/b.txt"), S("bee"));
  LowFile::Rename(S("out/b.txt"), S("c.txt"));
  LowFile::Create(S("out/t.txt"));
  LowFile::Write(S("out/t.txt"), S("gone"));
  LowFile::Truncate(S("out/t.txt"));
  LowFile::Create(S("out/x.txt"));
  LowFile::Delete(S("out/x.txt"));
  LowFile::CreateDir(S("out/empty"));
  LowFile::CreateDir(S("out/gone"));
  LowFile::Delete(S("out/gone"));
  EXPECT_EQ(ReadFileText("out/a.txt"), "one\ntwo\n");
  EXPECT_FALSE(FileExists("out/b.txt"));
  EXPECT_EQ(ReadFileText("out/c.txt"), "bee");
  EXPECT_TRUE(FileExists("out/t.txt"));
  EXPECT_EQ(ReadFileText("out/t.txt"), "");
  EXPECT_FALSE(FileExists("out/x.txt"));
  EXPECT_FALSE(FileExists("out/gone"));
  EXPECT_EQ(Mode("out"), 0774u);
  EXPECT_EQ(Mode("out/empty"), 0774u);
  EXPECT_EQ(Mode("out/a.txt"), 0664u);
  EXPECT_EQ(Mode("out/c.txt"), 0664u);
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(LowFileActionTest, FailuresDoNothingButTruncateWarns) {
  LowFile::Write(S("missing"), S("data"));  // Write never creates
  EXPECT_FALSE(FileExists("missing"));
  LowFile::Create(S("nofolder/f"));
  LowFile::Delete(S("missing"));
  LowFile::Rename(S("missing"), S("other"));
  EXPECT_FALSE(FileExists("other"));
  LowFile::Truncate(S("missing"));
  EXPECT_EQ(LoggedWarnings(), (std::vector<std::string>{"truncate with res=-1 : missing"}));
  // Deleting a folder that is not empty leaves it.
  ASSERT_EQ(mkdir("full", 0775), 0);
  WriteFileText("full/f", "x");
  LowFile::Delete(S("full"));
  EXPECT_TRUE(FileExists("full/f"));
}

TEST_F(LowFileActionTest, RenameStaysInTheFolderOfThePath) {
  ASSERT_EQ(mkdir("d", 0775), 0);
  WriteFileText("d/old", "x");
  WriteFileText("top", "y");
  LowFile::Rename(S("d/old"), S("new"));
  LowFile::Rename(S("top"), S("renamed"));
  EXPECT_EQ(ReadFileText("d/new"), "x");
  EXPECT_FALSE(FileExists("new"));
  EXPECT_EQ(ReadFileText("renamed"), "y");
  LowFile::Rename(S(Dir() + "/renamed"), S("again"));
  EXPECT_EQ(ReadFileText("again"), "y");
}

TEST_F(LowFileActionTest, WriteAppendsBinaryBytes) {
  LowFile::Create(S("bin"));
  std::string bytes("\0\1\2\xff", 4);
  LowFile::Write(S("bin"), S(bytes));
  LowFile::Write(S("bin"), String());
  EXPECT_EQ(ReadFileText("bin"), bytes);
}

// Every change of a watched file recomputes the values that read it: those
// of our own actions at once, those of the old and new name of a rename.
TEST_F(LowFileActionTest, OwnChangesRecomputeTheirReaders) {
  LowFile::Create(S("f"));
  FileValue size("f", LowFile::Size);
  FileValue renamed("g", LowFile::Size);
  size.Compute();
  renamed.Compute();
  EXPECT_EQ(size.value, 0u);
  LowFile::Write(S("f"), S("hello"));
  FileValue::Settle();
  EXPECT_EQ(size.value, 5u);
  EXPECT_EQ(size.computed, 2);
  LowFile::Truncate(S("f"));
  FileValue::Settle();
  EXPECT_EQ(size.value, 0u);
  LowFile::Write(S("f"), S("abc"));
  FileValue::Settle();
  LowFile::Rename(S("f"), S("g"));
  FileValue::Settle();
  EXPECT_EQ(size.value, 0u);
  EXPECT_EQ(renamed.value, 3u);
  EXPECT_EQ(renamed.computed, 2);
  LowFile::Delete(S("g"));
  FileValue::Settle();
  EXPECT_EQ(renamed.value, 0u);
}

}  // namespace
