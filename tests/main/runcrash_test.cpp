// Crashes that must lose nothing committed, with a test column that keeps
// its values in the data file and journals its changes: a run killed during
// a commit, and runs killed after every write of the shut-down's data-file
// write in turn. Each next start is detected as after a crash and ends with
// every value written after the first idle moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "launcherfix.h"
#include "main/run.h"
#include "main/runstate.h"
#include "persist/store.h"
#include "persist/store_tables.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/fastmem_arena.h"
#include "util/setup.h"

namespace {

constexpr Natural KEYS = 20000;
constexpr Natural STARTEDAFTERCRASH = 1u << 25;

// Naturals by natural, kept in the data file.
class Stored : public Exim {
 public:
  Stored() : Exim("Stored"), table("Stored", true, true) {}
  bool IsFree() override { return true; }
  void Flush() override {
    if (killinflush) raise(SIGKILL);
  }
  void ImportValue(Import::Line& line) override {
    Natural key = 0, value = 0;
    if (!Read(line, key) || !Read(line, value)) return;
    Put(key, value);
  }
  void Set(Natural key, Natural value) {
    Put(key, value);
    if (!Exporting()) return;
    Exim_Value record, field;
    record.Append(Exim_BasicValue(key));
    field.Append(Exim_BasicValue(value));
    ExportValue(record, field);
  }
  Natural Get(Natural key) {
    Store_Item item;
    table.Lookup(item, Record_Natural(key));
    Natural value = table.Exists(item) ? table.GetData(item).GetRef() : 0;
    table.Release(item);
    return value;
  }
  bool killinflush = false;

 private:
  static bool Read(Import::Line& line, Natural& value) {
    String field;
    if (line.GetDelimiter2() && line.GetString2(field) && Import::InterpretNatural2(field, value))
      return true;
    line.SetError();
    line.Skip();
    return false;
  }
  void Put(Natural key, Natural value) {
    Store_Item item;
    table.Lookup(item, Record_Natural(key));
    if (table.Exists(item))
      table.GetDirtyData(item) = Record_Natural(value);
    else
      table.Insert(item, Record_Natural(value));
    table.Release(item);
  }
  Store_Primary<Record_Natural, Record_Natural> table;
};

class RunCrashTest : public LauncherTest {};

// Runs body in a child; its exit code (128 + n when killed by signal n).
template <class F>
int InChild(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A run that writes round + key to every key after its first idle moment,
// then is ended as crash says.
void Write(Natural round, int stopatwrite, bool killinflush) {
  static int stopat = 0, writes = 0;
  stopat = stopatwrite;
  Stored stored;
  Launcher_Start();
  while (Run::Replaying()) Run::Step(false);
  Launcher_Idle();
  {
    // One action: its end writes the journal's lines.
    AutoUnlocker<String> frame;
    for (Natural key = 1; key <= KEYS; key++) stored.Set(key, round * 100000 + key);
    Run_FlushJournal();
  }
  if (killinflush) {
    stored.killinflush = true;
    Run::CollectGarbage();
    Run::ConsiderFlush();
  }
  FastMemory_Shared::writehook = [] {
    if (++writes == stopat) raise(SIGKILL);
  };
  Run::Stop();
  Run::Shutdown();
}

// The next start: after a crash, with every value of the round.
int Check(Natural round) {
  Stored stored;
  Launcher_Start();
  if (!(::Setup::VvmClone() & STARTEDAFTERCRASH)) return 2;
  while (Run::Replaying()) Run::Step(false);
  for (Natural key = 1; key <= KEYS; key++)
    if (stored.Get(key) != round * 100000 + key) return 3;
  Run::Stop();
  Run::Shutdown();
  return 0;
}

TEST_F(RunCrashTest, AKillDuringACommitLosesNothingJournalled) {
  ASSERT_EQ(InChild([] { Write(1, 0, true); }), 128 + SIGKILL);
  EXPECT_TRUE(FileExists(PathOf("backup.qvd")));
  EXPECT_EQ(InChild([] { _exit(Check(1)); }), 0);
  EXPECT_FALSE(FileExists(PathOf("backup.qvd")));
}

TEST_F(RunCrashTest, KillsAfterEveryWriteOfTheShutDownLoseNothing) {
  int stop = 1;
  for (;; stop++) {
    SCOPED_TRACE(stop);
    Natural round = Natural(stop) + 1;
    int ended = InChild([round, stop] { Write(round, stop, false); });
    if (ended == 0) break;  // the write finished before that many writes
    ASSERT_EQ(ended, 128 + SIGKILL);
    ASSERT_EQ(InChild([round] { _exit(Check(round)); }), 0);
    ASSERT_LT(stop, 60);
  }
  EXPECT_GT(stop, 3);
}

}  // namespace
