// The shell on the real vyl: a program with the required objects sets up,
// launches and idles on the slow timer; signals end it cleanly; a program
// lacking a required object ends at a fatal report; the single-instance
// hand-over between a graphical owner and windowless joiners.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSharedMemory>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher.h"
#include "support/background.h"
#include "support/commandline.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;

// Shared helpers for the shell tests, all working in the test directory.
class ShellTest : public TempDirTest {
 protected:
  // An empty dir means the test directory. The ASSERT inside this void helper returns only from
  // the helper, so a failed write does not stop the calling test by itself.
  void Program(const std::string& text, const std::string& dir = "") {
    ASSERT_TRUE(WriteProgram((dir.empty() ? Dir() : dir) + "/DEFAULT.tier", text));
  }
  // Waits until the warnings log holds text.
  bool WaitFor(const std::string& text, int ms = 20000) {
    // Rereads the whole log every 20 ms; the bound is inclusive, so the default 20000 ms gives up
    // to 1001 reads before returning false.
    for (int waited = 0; waited <= ms; waited += 20) {
      if (ReadFileText(PathOf("warnings.log")).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The data files of the directory, by name.
  std::vector<std::string> DataFiles(const std::string& dir = "") {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? Dir() : dir)) {
      std::string n = e.path().filename().string();
      // rfind at position 0 is a prefix test, so only names starting with "primary." count.
      // Sorting keeps the order the same from run to run.
      if (n.rfind("primary.", 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ShellTest, ALaunchedRunIdlesOnTheSlowTimer) {
  Program(TIERWRITER_LAUNCHER);
  Background vyl(Dir(), {"-current", "200", "BLIND"}, PathOf("stderr"));
  // Waits for the start-up line, then lets 1.5 s pass so the cost of starting is not counted in
  // the sample.
  ASSERT_TRUE(WaitFor("Setting critical memory limit to 209715200"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  long before = vyl.CpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  long after = vyl.CpuTicks();
  // 2% of one core over 5 s; a loop spinning at 0 ms burns all of it.
  EXPECT_LE(after - before, sysconf(_SC_CLK_TCK) * 5 / 50) << before << " " << after;
  kill(vyl.pid, SIGTERM);
  int status = vyl.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string warnings = ReadFileText(PathOf("warnings.log"));
  EXPECT_THAT(warnings, HasSubstr("Run::RunIt - starting main runtime activations"));
  EXPECT_THAT(warnings,
              MatchesRegex("(.|\n)*Generated [0-9]+ objects of with [0-9]+ had non empty context(.|\n)*"));
}

TEST_F(ShellTest, SignalsEndTheRunCleanly) {
  Program(TIERWRITER_LAUNCHER);
  // Each signal set gets a fresh process. Two SIGINTs in a row check that a repeated signal still
  // ends with exit status 0.
  for (std::vector<int> raised : {std::vector<int>{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGINT, SIGINT}}) {
    // The previous iteration's log is removed so WaitFor only matches a line from this run.
    std::remove(PathOf("warnings.log").c_str());
    Background vyl(Dir(), {"-current", "0", "BLIND"}, PathOf("stderr"));
    ASSERT_TRUE(WaitFor("Setting critical memory limit to"));
    for (int s : raised) kill(vyl.pid, s);
    int status = vyl.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << raised[0];
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string err = ReadFileText(PathOf("stderr"));
    // rfind at 0 again tests for a prefix: stderr must start with "Tenvale" and end with "Closing
    // ...".
    EXPECT_EQ(err.rfind("Tenvale\n", 0), 0u) << err;
    EXPECT_THAT(err, EndsWith("Closing ...\n"));
    std::vector<std::string> files = DataFiles();
    // Exactly one data file remains after every iteration, so later runs reuse the same file
    // instead of adding another.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(files[0], MatchesRegex("primary\\.[0-9]{10}\\.mem"));
    std::string data = ReadFileText(PathOf(files[0]));
    ASSERT_GT(data.size(), 1448u);
    // The size is checked first so that index 1448 is in range.
    EXPECT_EQ(data[1448], 0) << "the data file is marked closed";
  }
}

TEST_F(ShellTest, WithoutAnApplicationRecordTheRunEndsAfterSetUp) {
  // The prelude's "Application" column makes no record.
  Program("version 13\ntier \"Main\"\nprelude\n");
  VylRun r = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_THAT(r.warningslog, HasSubstr("Main without Launch"));
  EXPECT_THAT(r.err, EndsWith("Closing ...\n"));
}

TEST_F(ShellTest, EachRequiredObjectLeftOutEndsSetUpWithAReport) {
  // Each iteration writes a program whose prelude leaves out one of these names. errors.log is
  // removed first so each report belongs to that run alone.
  const char* required[] = {"main",
                            "Application_Idle",
                            "Application_Picturing",
                            "Application_IdleSteps",
                            "Tier",
                            "Application_PrintRoot",
                            "Application_Connectivity",
                            "Application_Importing",
                            "Application_Exporting",
                            "Application_LeftMargin",
                            "Application_RightMargin",
                            "Application_TopMargin",
                            "Application_BottomMargin",
                            "Application"};
  for (const char* name : required) {
    Program(std::string("version 13\nprelude without \"") + name + "\"\n");
    std::remove(PathOf("errors.log").c_str());
    VylRun r = RunVyl(Dir(), {"-current", "0", "BLIND"});
    // A missing object ends the run through SIGABRT, not a normal exit.
    EXPECT_EQ(r.signal, SIGABRT) << name;
    EXPECT_THAT(r.errorslog, HasSubstr("Error #6")) << name;
  }
}

// The region of a directory, seen from outside.
class Region {
 public:
  // The key is built from the directory path, so Attach only finds a region created for this same
  // directory.
  explicit Region(const std::string& dir) : memory(QString::fromStdString("com.tenvale.client." + dir)) {}
  bool Attach() { return memory.attach(); }
  bool Zero() {
    memory.lock();
    const char* data = static_cast<const char*>(memory.constData());
    bool zero = true;
    // Reads the first 5000 bytes under the region's lock. All zeros means any pending hand-over
    // has been taken.
    for (int i = 0; i < 5000; ++i) zero = zero && data[i] == 0;
    memory.unlock();
    return zero;
  }
  void Fill() {
    memory.lock();
    // Puts a non-zero first byte in the region so that it looks occupied to the next joiner.
    memcpy(memory.data(), "z\0\0", 3);
    memory.unlock();
  }
  QSharedMemory memory;
};

TEST_F(ShellTest, AGraphicalOwnerPicksHandOversUp) {
  EnsureCoreApplication();
  Program(TIERWRITER_LAUNCHER);
  Background owner(Dir(), {"-current", "0"}, PathOf("owner.err"));
  ASSERT_TRUE(WaitFor("Setting critical memory limit to"));
  Region region(Dir());
  ASSERT_TRUE(region.Attach());

  // The joiner hands "a" and "b" to the owner and exits with 0 itself.
  VylRun r = RunVyl(Dir(), {"-join", "-current", "0", "a", "b", "BLIND"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  // The owner picks the hand-over up at its next step.
  bool zero = false;
  // Polls for up to 20 s until the owner has cleared the region.
  for (int waited = 0; waited < 20000 && !(zero = region.Zero()); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(zero);

  // A full region while the owner cannot pick it up: a second instance.
  kill(owner.pid, SIGSTOP);
  region.Fill();
  {
    Background second(Dir(), {"-join", "-current", "0", "a", "BLIND"}, PathOf("second.err"));
    bool started = false;
    for (int waited = 0; waited < 20000 && !started; waited += 20) {
      // A name containing ".mem.1" shows that the second instance took the next data file name.
      for (const std::string& f : DataFiles()) started = started || f.find(".mem.1") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(started) << "the second instance takes the next data file name";
    // Its interrupt handlers are in place once it has written its memory
    // limit, as the owner did.
    bool launched = false;
    for (int waited = 0; waited < 20000 && !launched; waited += 20) {
      std::string log = ReadFileText(PathOf("warnings.log"));
      // The first occurrence belongs to the owner, so a second one is needed before the new
      // instance counts as launched.
      size_t first = log.find("Setting critical memory limit to");
      launched = first != std::string::npos &&
                 log.find("Setting critical memory limit to", first + 1) != std::string::npos;
      if (!launched) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(launched);
    // The inner scope ends the second instance before the owner is resumed.
    kill(second.pid, SIGTERM);
    int status = second.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // A stopped process keeps SIGTERM pending until it is continued, so SIGCONT comes first.
  kill(owner.pid, SIGCONT);
  EXPECT_THAT(ReadFileText(PathOf("warnings.log")),
              HasSubstr("Cannot pass message to another instance - shared region is full"));

  kill(owner.pid, SIGTERM);
  int status = owner.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ShellTest, AWindowlessFirstInstanceLeavesNoRegion) {
  EnsureCoreApplication();
  Program(TIERWRITER_LAUNCHER);
  Background vyl(Dir(), {"-current", "0", "BLIND"}, PathOf("stderr"));
  ASSERT_TRUE(WaitFor("Setting critical memory limit to"));
  Region region(Dir());
  // A BLIND first instance creates no region, so attaching by this directory's key fails.
  EXPECT_FALSE(region.Attach());
  kill(vyl.pid, SIGTERM);
  EXPECT_TRUE(WIFEXITED(vyl.Wait()));
}

}  // namespace
