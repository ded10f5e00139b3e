// Durability on the real vyl with the smallest launching program: a journal
// left behind is replayed (its failed lines verbatim in "restore.log", a
// cut-off last line ignored) and goes once the data file holds it; a signal
// during the replay waits for its end; a kill during the replay or after the
// first idle moment leaves the journal for the next start; kills during the
// shut-down's data-file write leave a file the next start loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "launcher.h"
#include "support/background.h"
#include "support/program.h"
#include "support/testdir.h"

namespace {

using testing::HasSubstr;

class DurabilityTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TIERWRITER_LAUNCHER));
  }
  bool WaitFor(const std::string& text, size_t count = 1, int ms = 30000) {
    for (int waited = 0; waited <= ms; waited += 10) {
      std::string log = ReadFileText(PathOf("warnings.log"));
      size_t found = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) found++;
      if (found >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Ends a run with SIGTERM: it must exit with 0.
  void Terminate(Background& vyl) {
    kill(vyl.pid, SIGTERM);
    int status = vyl.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::string Journal() const { return PathOf("backup.qvd"); }
  static size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }
  static std::string UnknownLines(int n) {
    std::string text;
    for (int i = 1; i <= n; i++) text += "Nobody; C; " + std::to_string(i) + "; x\n";
    return text;
  }
  const std::vector<std::string> args = {"-current", "0", "BLIND"};
};

TEST_F(DurabilityTest, AJournalWithLinesThatCannotBeAppliedStartsAndGoesOnceTheDataFileHoldsIt) {
  const std::string failed = "Nobody; C;          1; x\nPrice; Q; 1\n\n; not a boundary\n";
  WriteFileText(Journal(), "; \n" + failed + "; \nPrice; C; cut off");
  Background vyl(Dir(), args, PathOf("stderr"));
  ASSERT_TRUE(WaitFor("Restore journal replayed"));
  ASSERT_TRUE(WaitFor("mem file unlocked"));
  // The first idle moment's journal replaced the replayed one.
  EXPECT_EQ(ReadFileText(Journal()), "");
  Terminate(vyl);
  EXPECT_EQ(ReadFileText(PathOf("restore.log")), failed);
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_EQ(ReadFileText(PathOf("errors.log")), "");
}

TEST_F(DurabilityTest, ASignalDuringTheReplayEndsTheRunAfterIt) {
  const std::string journal = UnknownLines(100000);
  WriteFileText(Journal(), journal);
  Background vyl(Dir(), args, PathOf("stderr"));
  ASSERT_TRUE(WaitFor("Replaying restore journal"));
  Terminate(vyl);
  EXPECT_EQ(ReadFileText(PathOf("restore.log")), journal);
  // Ended before its first idle moment: the journal went after the data file was written.
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_THAT(ReadFileText(PathOf("warnings.log")), HasSubstr("Restore journal replayed"));
}

TEST_F(DurabilityTest, AKillDuringTheReplayLeavesTheJournalForTheNextStart) {
  const std::string journal = UnknownLines(100000);
  WriteFileText(Journal(), journal);
  {
    Background vyl(Dir(), args, PathOf("stderr"));
    ASSERT_TRUE(WaitFor("Replaying restore journal"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(vyl.pid, SIGKILL);
    vyl.Wait();
  }
  EXPECT_EQ(ReadFileText(Journal()), journal);
  size_t before = Lines(ReadFileText(PathOf("restore.log")));
  EXPECT_LT(before, 100000u);
  Background again(Dir(), args, PathOf("stderr"));
  ASSERT_TRUE(WaitFor("Restore journal replayed"));
  ASSERT_TRUE(WaitFor("mem file unlocked"));
  Terminate(again);
  EXPECT_EQ(Lines(ReadFileText(PathOf("restore.log"))), before + 100000);
  EXPECT_FALSE(FileExists(Journal()));
}

TEST_F(DurabilityTest, AKillAfterTheFirstIdleMomentLeavesAJournalThatTheNextStartReplays) {
  {
    Background vyl(Dir(), args, PathOf("stderr"));
    ASSERT_TRUE(WaitFor("mem file unlocked"));
    // The journal opens just after the data file is unlocked.
    for (int waited = 0; waited < 30000 && !FileExists(Journal()); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(vyl.pid, SIGKILL);
    vyl.Wait();
  }
  ASSERT_TRUE(FileExists(Journal()));
  Background again(Dir(), args, PathOf("stderr"));
  ASSERT_TRUE(WaitFor("Restore journal replayed"));
  Terminate(again);
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_EQ(ReadFileText(PathOf("errors.log")), "");
}

// SIGTERM, then SIGKILL at delays swept over the shut-down: every next
// start loads the data file and ends cleanly.
TEST_F(DurabilityTest, KillsDuringTheShutDownLeaveAFileTheNextStartLoads) {
  for (int delay : {0, 1, 2, 4, 8, 16, 32}) {
    SCOPED_TRACE(delay);
    {
      Background vyl(Dir(), args, PathOf("stderr"));
      ASSERT_TRUE(WaitFor("mem file unlocked", 1));
      kill(vyl.pid, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      kill(vyl.pid, SIGKILL);
      vyl.Wait();
    }
    remove(PathOf("warnings.log").c_str());
    Background again(Dir(), args, PathOf("stderr"));
    ASSERT_TRUE(WaitFor("mem file unlocked"));
    Terminate(again);
    EXPECT_EQ(ReadFileText(PathOf("errors.log")), "");
    EXPECT_FALSE(FileExists(Journal()));
    remove(PathOf("warnings.log").c_str());
  }
}

}  // namespace
