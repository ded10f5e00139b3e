// Durability in a set-up run with a test column as its exportable object:
// the replay of a journal left behind (1000 lines a step, failed lines in
// "restore.log", the exit held back), the journal kept until the data file
// holds it, the journal of the first idle moment, its end at a clean
// shut-down, and the application's dump, backup and restore files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "launcherfix.h"
#include "main/run.h"
#include "main/runstate.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/warnlog.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/setup.h"

namespace {

// A column of strings keyed by naturals.
class Price : public Exim {
 public:
  Price() : Exim("Price") {}
  std::map<Natural, std::string> values;
  int restoring = 0;

  bool IsFree() override { return true; }
  void ExportAll() override {
    for (auto& [key, value] : values) Export(key, value);
  }
  void DeleteAll() override { values.clear(); }
  void ImportValue(Import::Line& line) override {
    String key, value;
    Natural k = 0;
    if (!line.GetDelimiter2() || !line.GetString2(key) || !Import::InterpretNatural2(key, k) ||
        !line.GetDelimiter2() || !line.GetString2(value)) {
      line.SetError();
      line.Skip();
      return;
    }
    values[k] = std::string(value.Str() ? value.Str() : "", value.Length());
    if (Run::InRestore()) restoring++;
  }
  // One action's change: its end writes the journal's lines.
  void Set(Natural key, const std::string& value) {
    AutoUnlocker<String> frame;
    values[key] = value;
    if (Exporting()) Export(key, value);
    Run_FlushJournal();
  }

 private:
  void Export(Natural key, const std::string& value) {
    Exim_Value record, field;
    record.Append(Exim_BasicValue(key));
    field.Append(Exim_BasicValue(String(value.data(), uint32_t(value.size()))));
    ExportValue(record, field);
  }
};

bool Exists(const char* name) {
  struct stat st {};
  return stat(name, &st) == 0;
}

std::string Text(const char* name) {
  FILE* f = fopen(name, "r");
  if (!f) return std::string();
  std::string text;
  int c;
  while ((c = getc(f)) != EOF) text.push_back(char(c));
  fclose(f);
  return text;
}

class RunJournalTest : public LauncherTest {};

void End() {
  Run::Stop();
  Run::Shutdown();
}

TEST_F(RunJournalTest, AJournalLeftBehindIsReplayedAndKeptUntilTheDataFileHoldsIt) {
  std::string journal = "; \n";
  for (int i = 1; i <= 2500; i++)
    journal += "Price; C; " + std::to_string(i) + "; v" + std::to_string(i) + "\n";
  journal += "Nobody; C;          1; x\nPrice; C; bad; x\nPrice; C;          7; seven; extra\n; \n; \n";
  journal += "Price; C;          8; eight\nPrice; C;       9999; cut off";
  WriteFileText(PathOf("backup.qvd"), journal);
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        CHECK(Run::Replaying());
        Run::DoExit();  // a signal during the replay waits for its end
        CHECK(!Run::Empty());
        CHECK(Run::Step(false));  // the boundary line
        CHECK(price.values.empty());
        CHECK(Run::Step(false));
        CHECK(price.values.size() == 1000);
        while (Run::Replaying()) CHECK(Run::Step(false));
        CHECK(Run::Empty());
        Run_state.doexit = false;
        CHECK(price.values.size() == 2500 && price.values[8] == "eight" && price.values[7] == "seven");
        CHECK(price.values.count(9999) == 0);  // a cut-off last line is no line
        // Failed lines go to the log as they were read (the last one was
        // applied as far as it got).
        CHECK(Text("restore.log") ==
              "Nobody; C;          1; x\nPrice; C; bad; x\nPrice; C;          7; seven; extra\n");
        // Kept until the first idle moment has written the data file.
        CHECK(Exists("backup.qvd"));
        Launcher_Idle();
        CHECK(!Run::FastMode());
        CHECK(Text("backup.qvd").empty());
        price.Set(3, "three");
        price.Set(4, "four");
        CHECK(Text("backup.qvd") == "; \nPrice; C;          3; three\nPrice; C;          4; four\n");
        struct stat st {};
        CHECK(stat("backup.qvd", &st) == 0 && (st.st_mode & 0777) == 0600);
        End();
        CHECK(!Exists("backup.qvd"));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_THAT(LoggedWarnings(), testing::Contains("Restore journal replayed"));
}

TEST_F(RunJournalTest, ARunEndingBeforeItsFirstIdleMomentDropsTheJournalOnlyAfterTheDataFileIsWritten) {
  WriteFileText(PathOf("backup.qvd"), "Price; C;          1; one\n");
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        while (Run::Replaying()) Run::Step(false);
        CHECK(price.values[1] == "one");
        Run::Stop();
        CHECK(Exists("backup.qvd"));
        Run::Shutdown();
        CHECK(!Exists("backup.qvd"));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The journal does not carry the message queues: a commit after protocol
// activity writes the data file and starts the journal again; a commit
// without any keeps the journal growing.
TEST_F(RunJournalTest, ACommitAfterProtocolActivityWritesTheDataFileAndStartsTheJournalAgain) {
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        Communicable_Writable endpoint("QUEUE");
        Launcher_Idle();
        price.Set(1, "one");
        Run::CollectGarbage();
        Run::ConsiderFlush();
        CHECK(Text("backup.qvd") == "; \nPrice; C;          1; one\n");
        endpoint.Write(new WriteToken("m", 1), Protocol_::READ, 1);
        price.Set(2, "two");
        Run::CollectGarbage();
        Run::ConsiderFlush();
        CHECK(Exists("backup.qvd") && Text("backup.qvd").empty());
        CHECK(!Protocol_::Activity());
        price.Set(3, "three");
        CHECK(Text("backup.qvd") == "; \nPrice; C;          3; three\n");
        CHECK(Protocol_::engine->StoredChain(1).size() == 1);
        End();
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(RunJournalTest, ARunWithoutAJournalStartsOneAtItsFirstIdleMomentOnly) {
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        CHECK(!Run::Replaying());
        price.Set(1, "before");
        CHECK(!Exists("backup.qvd"));
        Launcher_Idle();
        price.Set(2, "after");
        CHECK(Text("backup.qvd") == "; \nPrice; C;          2; after\n");
        End();
        CHECK(!Exists("backup.qvd"));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A crash after the shut-down's write reached the data file but before it was
// marked complete: the next load completes it from the side file, and the
// journal, whose changes the file now holds, goes instead of being replayed.
TEST_F(RunJournalTest, AWriteCompletedAtLoadSupersedesTheJournal) {
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        Launcher_Idle();
        price.Set(1, "one");
        Store_Item::SetCommittedHook([] { raise(SIGKILL); });
        End();
      },
      testing::KilledBySignal(SIGKILL), "");
  ASSERT_TRUE(FileExists(PathOf("backup.qvd")));
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        CHECK(!Run::Replaying());
        CHECK(!Exists("backup.qvd"));
        CHECK(Store_Item::StartedAfterCrash() && Store_Item::RecoveredCommit());
        End();
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_THAT(LoggedWarnings(),
              testing::Contains(testing::HasSubstr("dropped: the data file holds its changes")));
  EXPECT_THAT(LoggedWarnings(), testing::Contains(testing::StartsWith("Data file write completed from")));
}

TEST_F(RunJournalTest, DumpBackupAndRestore) {
  EXPECT_EXIT(
      {
        Price price;
        Launcher_Start();
        Launcher_Idle();
        price.Set(1, "one");  // opens the journal's transaction
        price.values[2] = "two";
        Run::Backup("saved.txt");
        const std::string dump = "; \n; \nPrice; C;          1; one\nPrice; C;          2; two\n; \n";
        CHECK(Text("saved.txt") == dump);
        // The dump went to the journal as well.
        CHECK(Text("backup.qvd") == "; \nPrice; C;          1; one\n; \n" + dump.substr(3));
        Run::Backup("no/such/folder/saved.txt");  // skipped
        price.Set(5, "five");
        Run::Restore("saved.txt");
        CHECK(price.values == (std::map<Natural, std::string>{{1, "one"}, {2, "two"}}));
        CHECK(price.restoring == 2 && !Run::InRestore());
        Run::Restore("missing.txt");  // nothing changes
        CHECK(price.values.size() == 2);
        // With a restart pending the backup is written by the stop.
        Run::ResetAndRestartOnExit();
        Run::Backup("atstop.txt");
        CHECK(!Exists("atstop.txt"));
        CHECK(Exists("backup.qvd"));
        Run_state.resetandrestartonexit = false;  // no splash screen without a display
        Run::Stop();
        CHECK(Text("atstop.txt").find("Price; C;          2; two\n") != std::string::npos);
        Run::Shutdown();
        CHECK(!Exists("backup.qvd"));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
