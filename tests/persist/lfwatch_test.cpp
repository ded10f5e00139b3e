// The watch service: values read from files are recomputed when another
// process changes the file, every reader of a path at once; commits and
// rescans drop the watches, and a rescan restarts the system values.
#include <gtest/gtest.h>

#include <QString>

#include "lffix.h"
#include "persist/lowfile.h"
#include "util/startup.h"

namespace {

class LowFileWatchTest : public BlindFileServiceTest {
 protected:
  // Runs the event loop and the engine until value holds expected.
  bool Becomes(FileValue& value, Natural expected, int ms = 10000) {
    return WaitFor(
        [&] {
          FileValue::Settle();
          return value.value == expected;
        },
        ms);
  }
};

TEST_F(LowFileWatchTest, AnotherProcessWritingTheFileRecomputesItsReaders) {
  WriteFileText("f", "12");
  FileValue size("f", LowFile::Size);
  FileValue blocks("f", LowFile::BlockSize);
  FileValue other("g", LowFile::Size);
  WriteFileText("g", "x");
  size.Compute();
  blocks.Compute();
  other.Compute();
  EXPECT_EQ(size.value, 2u);
  ASSERT_EQ(Shell("head -c 600 /dev/zero >> f"), 0);
  EXPECT_TRUE(Becomes(size, 602));
  EXPECT_TRUE(Becomes(blocks, 2));
  EXPECT_EQ(other.computed, 1);
  // The recomputation watches the file again.
  ASSERT_EQ(Shell("printf abc >> f"), 0);
  EXPECT_TRUE(Becomes(size, 605));
  // Our own append recomputes at once, without the event loop.
  LowFile::Write(String("f"), String("z"));
  FileValue::Settle();
  EXPECT_EQ(size.value, 606u);
}

TEST_F(LowFileWatchTest, ACommitDropsTheWatches) {
  WriteFileText("f", "12");
  FileValue size("f", LowFile::Size);
  size.Compute();
  LowFile::Flush();
  ASSERT_EQ(Shell("printf abc >> f"), 0);
  LowFile::Write(String("f"), String("z"));
  EXPECT_FALSE(Becomes(size, 6, 300));
  EXPECT_EQ(size.computed, 1);
}

TEST_F(LowFileWatchTest, RescanDropsTheWatchesAndRestartsTheSystemValues) {
  WriteFileText("f", "12");
  FileValue size("f", LowFile::Size);
  size.Compute();
  Startable::Step();
  EXPECT_FALSE(Startable::StartRequested());
  LowFile::Rescan();
  EXPECT_TRUE(Startable::StartRequested());
  LowFile::Write(String("f"), String("z"));
  FileValue::Settle();
  EXPECT_EQ(size.computed, 1);
}

TEST_F(LowFileWatchTest, RescanOfAPathWithoutAWatchMapIsAnInternalError) {
  LowFile::Flush();
  LowFile_Rescan("f");  // no watcher: nothing to do
  EXPECT_DEATH(LowFile::RescanOnly(QString("f")), "Error #7lf45");
}

}  // namespace
