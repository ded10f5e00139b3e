// Failed writes and kills inside a commit on the real vyl (BLIND), through
// the file layer's fault seam of the test build (VYL_FILE_FAULT): one run
// makes a commit of 900 changes (300 records leave one free bag for
// another, each marked in a free column as it moves) and stops; the Nth write, sync or rename of that run fails with
// ENOSPC or EIO, or the process is killed (SIGKILL) just before it, for
// every N until the run no longer reaches an Nth call. After each failure
// the run ends with a fatal report of a failed system call, never as a
// success; after each failure or kill the next start loads the data file
// (and replays the journal), which then holds exactly the state before the
// run or exactly the state after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const char NODES[] = R"(items: FREE_BAG global natural "Items"
others: FREE_BAG global natural "Others"
moved: FREE_COLUMN (NULL_COLUMN natural natural) "Moved"
exists: SYSTEM_COLUMN string bool "LowFile::Exists"
backup: SYSTEM_METHOD string "Run::Backup"
exit: SYSTEM_METHOD global "Toolkit::Exit"
s: KEY_COLUMN_RIGHT app_natural
top: SINGLETON_COLUMN app_natural global
last: EQUAL_COLUMN bool s (CONSTANT_COLUMN_NATURAL app_natural natural 300)
changing: DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING app_natural string "change") exists
filling: DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING app_natural string "fill") exists
)";

// With the file "dump" there, "main" exports the data to "dump.txt" and
// ends the run. Otherwise the idle method, 300 calls in one step, inserts
// 1 to 300 into Items with the file "fill" there, or moves each from Items
// to Others, setting its Moved to itself, with the file "change" there,
// and its last call ends the run,
// whose stop commits; with neither it does nothing.
const char MAIN[] =
    "(CONDITIONAL_METHOD (DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING global string \"dump\") exists) "
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"dump.txt\") backup) "
    "exit]) "
    "(NULL_METHOD global))";
const char IDLE[] =
    "(CONDITIONAL_METHOD changing (SEQUENCE_METHOD [(REMOVE_METHOD items top s) (INSERT_METHOD others top s) "
    "(ASSIGN_METHOD s moved s) "
    "(CONDITIONAL_METHOD last (DEREFERENCE_METHOD top exit) (NULL_METHOD app_natural))]) "
    "(CONDITIONAL_METHOD filling (SEQUENCE_METHOD [(INSERT_METHOD items top s) "
    "(CONDITIONAL_METHOD last (DEREFERENCE_METHOD top exit) (NULL_METHOD app_natural))]) "
    "(NULL_METHOD app_natural)))";

constexpr int RECORDS = 300;

// The export line of record i in a bag.
std::string BagLine(const std::string& name, int i) {
  char line[64];
  snprintf(line, sizeof line, "%s; I; %10d\n", name.c_str(), i);
  return line;
}

// The export lines of a bag holding from to RECORDS.
std::string BagLines(const std::string& name, int from = 1, int to = RECORDS) {
  std::string out;
  for (int i = from; i <= to; i++) out += BagLine(name, i);
  return out;
}

// The export lines of Moved set for from to to.
std::string MovedLines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; i++) {
    char line[64];
    snprintf(line, sizeof line, "Moved; C; %10d; %10d\n", i, i);
    out += line;
  }
  return out;
}

// The state after the first k moves: Items holds k + 1 to RECORDS, Others
// and Moved 1 to k (sorted as BagsOf sorts).
std::string MovedState(int k) {
  return BagLines("Items", k + 1) + MovedLines(1, k) + BagLines("Others", 1, k);
}

// The k whose state the text is, or -1 when it is none: a record in both
// bags or in neither, a move without its mark or a mark without its move,
// or moves not in the order made.
int MovedCount(const std::string& loaded) {
  for (int k = 0; k <= RECORDS; k++)
    if (loaded == MovedState(k)) return k;
  return -1;
}

// The lines of the bags and the column in an export, sorted (the numbers
// are padded, so in their order).
std::string BagsOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind("Items; ", 0) == 0 || line.rfind("Others; ", 0) == 0 || line.rfind("Moved; ", 0) == 0)
      lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

struct Fault {
  const char* kind;
  const char* error;
};

class CommitVylTest : public TempDirTest {
 protected:
  // A copy of the folder `from` in a new folder `name`.
  std::string Copy(const std::string& from, const std::string& name) {
    std::string to = PathOf(name);
    std::filesystem::remove_all(to);
    std::filesystem::create_directory(to);
    for (const auto& entry : std::filesystem::directory_iterator(from))
      if (entry.is_regular_file())
        EXPECT_TRUE(CopyFileKeepingHoles(entry.path(), to + "/" + entry.path().filename().string()));
    return to;
  }
  VylRun Run(const std::string& dir, const std::string& fault = "") {
    VylOptions o;
    o.directory = dir;
    o.args = {"-current", "0", "BLIND"};
    o.timeoutms = 120000;
    if (!fault.empty()) o.env = {"VYL_FILE_FAULT=" + fault};
    return RunVyl(o);
  }
  // What a clean start of dir loads (a copy of dir is used, so dir stays).
  std::string Loaded(const std::string& dir, std::string* why) {
    std::string look = Copy(dir, "look");
    for (const char* log : {"warnings.log", "errors.log"}) std::filesystem::remove(look + "/" + log);
    WriteFileText(look + "/dump", "");
    VylRun r = Run(look);
    if (!r.exited || r.exitcode != 0 || !r.errorslog.empty()) *why = r.err + r.errorslog;
    return BagsOf(ReadFileText(look + "/dump.txt"));
  }
  // The folder "start": the program and the data file after a first run
  // that filled Items, with the file "change" that makes the next run move
  // every record.
  void MakeStart() {
    start = PathOf("start");
    std::filesystem::create_directory(start);
    // 300 idle calls a step.
    std::string program = LauncherProgram(13, NODES, MAIN, IDLE);
    ReplaceOnce(
        program, "\"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural 1)",
        "\"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural " + std::to_string(RECORDS) + ")");
    ASSERT_TRUE(WriteProgram(start + "/DEFAULT.tier", program));
    WriteFileText(start + "/fill", "");
    VylRun first = Run(start);
    std::filesystem::remove(start + "/fill");
    ASSERT_TRUE(first.exited && first.exitcode == 0) << first.err << first.errorslog;
    std::string why;
    ASSERT_EQ(Loaded(start, &why), MovedState(0)) << why;
    WriteFileText(start + "/change", "");
    for (const char* log : {"warnings.log", "errors.log"}) std::filesystem::remove(start + "/" + log);
  }
  std::string start;
};

class WriteFaultVylTest : public CommitVylTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(WriteFaultVylTest, AFailedWriteOfACommitLeavesTheOldOrTheNewState) {
#ifndef VYL_FILE_FAULTS
  GTEST_SKIP() << "the build has no file-fault seam (VYL_FILE_FAULTS)";
#endif
  const std::string before = MovedState(0), after = MovedState(RECORDS);
  ASSERT_NO_FATAL_FAILURE(MakeStart());
  std::string why;
  int failed = 0, n = 1;
  for (;; n++) {
    SCOPED_TRACE("fault " + std::string(GetParam().kind) + " " + std::to_string(n));
    std::string dir = Copy(start, "run");
    VylRun r = Run(dir, std::string(GetParam().kind) + ":" + std::to_string(n) + ":" + GetParam().error);
    ASSERT_FALSE(r.timedout) << r.err;
    const bool kill = std::string(GetParam().error) == "KILL";
    bool injected = kill ? r.signal == SIGKILL : r.err.find("vyl: injected file fault") != std::string::npos;
    if (!injected) {
      // The run made fewer calls: it completed, with the new state.
      EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
      EXPECT_EQ(Loaded(dir, &why), after) << why;
      EXPECT_TRUE(why.empty()) << why;
      break;
    }
    failed++;
    // A failed write never ends as a success: a fatal report of a failed
    // system call ("Error #3...") ends the process.
    if (!kill) {
      EXPECT_FALSE(r.exited && r.exitcode == 0) << "reported success: " << r.err;
      EXPECT_THAT(r.errorslog, ::testing::HasSubstr("Error #3")) << r.err;
    }
    why.clear();
    std::string loaded = Loaded(dir, &why);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_TRUE(loaded == before || loaded == after) << loaded.size() << " bytes loaded:\n"
                                                     << loaded.substr(0, 300);
    if (HasFailure()) break;
  }
  // The seam reached calls of this kind in the run.
  EXPECT_GT(failed, 0);
  printf("%s %s: %d fault points, each left the old or the new state\n", GetParam().kind, GetParam().error,
         failed);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultVylTest,
                         ::testing::Values(Fault{"write", "ENOSPC"}, Fault{"sync", "EIO"},
                                           Fault{"rename", "EIO"}, Fault{"write", "KILL"},
                                           Fault{"sync", "KILL"}, Fault{"rename", "KILL"}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.kind) + "_" + info.param.error;
                         });

// The calls of the file layer a kill can be aimed at (VYL_FILE_FAULT with
// KILL): the writes, syncs and renames of the side file of dirty pages and
// of the data file, and the step from the side file to the data file; with
// one more than a moving run makes of each (6 writes, 8 syncs, 4 renames,
// 2 to 3 steps today): a drawn call the run does not reach lets it
// complete, which is a point too. The moves all fall in the step before
// the first write of the data file, so the run appends nothing to the
// journal.
struct Aim {
  const char* kind;
  int most;
};
const Aim AIMS[] = {{"write", 7}, {"sync", 9}, {"rename", 5}, {"datafile", 4}};

// Kills over the moving run and over the next start, which completes or
// drops the commit the kill cut off: half of them at moments drawn
// uniformly over the run's length, half aimed at a call of the file layer
// inside a commit (see Aim). After every kill the state a clean
// start loads is the state after the first k moves for some k, never a
// record in both bags or in neither, never a move without its mark; a run
// that completed before its kill left all of them. The points come from a
// seed, printed with a failure (VYL_CRASH_SEED replays it); VYL_CRASH_POINTS
// sets how many (a few by default, to keep the suite fast).
TEST_F(CommitVylTest, KillsAtRandomMomentsLeaveOnlyWholeMovesInTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(MakeStart());
  const char* seedtext = getenv("VYL_CRASH_SEED");
  const char* pointstext = getenv("VYL_CRASH_POINTS");
  const unsigned seed = seedtext ? unsigned(strtoul(seedtext, nullptr, 10)) : std::random_device()();
  const int points = pointstext ? atoi(pointstext) : 8;
  SCOPED_TRACE("VYL_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  // How long a whole moving run takes on this machine.
  auto clock = std::chrono::steady_clock::now;
  auto whole = clock();
  {
    VylRun r = Run(Copy(start, "run"));
    ASSERT_TRUE(r.exited && r.exitcode == 0) << r.err;
  }
  const int span = int(std::chrono::duration_cast<std::chrono::milliseconds>(clock() - whole).count());
  std::uniform_int_distribution<int> moment(0, span);

  // A fault that kills at a drawn call, or none (a kill at a drawn moment).
  auto draw = [&](std::string* what) {
    if (random() % 2 == 0) {
      *what = "at a moment";
      return std::string();
    }
    const Aim& aim = AIMS[random() % (sizeof AIMS / sizeof AIMS[0])];
    std::string fault = std::string(aim.kind) + ":" + std::to_string(1 + random() % aim.most) + ":KILL";
    *what = fault;
    return fault;
  };
  // Runs dir's program, killed by the fault, and at the moment within when
  // there is no fault or the run never ends by itself (timed); whether it
  // ended by itself.
  auto killed = [&](const std::string& dir, const std::string& fault, int within, bool timed) {
    std::vector<std::string> env;
    if (!fault.empty()) env.push_back("VYL_FILE_FAULT=" + fault);
    Background run(dir, {"-current", "0", "BLIND"}, dir + "/stderr", VylBinary(), env);
    if (fault.empty() || timed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(within));
      kill(run.pid, SIGKILL);
    }
    int status = run.Wait(120000);
    EXPECT_NE(status, -1) << "the run did not end";
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };

  int kills = 0, aimed = 0, restarts = 0, completed = 0, partial = 0;
  for (int point = 0; point < points; point++) {
    std::string dir = Copy(start, "run");
    std::string what, again;
    std::string fault = draw(&what);
    SCOPED_TRACE("point " + std::to_string(point) + ", run killed " + what);
    bool whole = killed(dir, fault, moment(random), false);
    kills += !whole;
    aimed += !whole && !fault.empty();
    // Half the time the next start (its journal replay) is killed too; with
    // the file "change" gone it never ends by itself.
    if (random() % 2 == 0) {
      std::filesystem::remove(dir + "/change");
      std::string restartfault = draw(&again);
      restarts += !killed(dir, restartfault, moment(random) / 2, true);
    }
    SCOPED_TRACE(again.empty() ? "no restart killed" : "its restart killed " + again);
    std::string why;
    std::string loaded = Loaded(dir, &why);
    EXPECT_TRUE(why.empty()) << why;
    int k = MovedCount(loaded);
    EXPECT_GE(k, 0) << "not a state of whole moves in order:\n" << loaded.substr(0, 400);
    if (whole) EXPECT_EQ(k, RECORDS) << "a completed run lost moves";
    completed += k == RECORDS;
    partial += k > 0 && k < RECORDS;
    if (HasFailure()) break;
  }
  printf(
      "crash sweep (seed %u): %d points, %d kills inside the run (%d aimed at a call), %d inside the restart; "
      "afterwards %d with every move, %d with some\n",
      seed, points, kills, aimed, restarts, completed, partial);
}

}  // namespace
