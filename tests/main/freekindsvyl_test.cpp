// The free bag and free column on the real vyl: "main" inserts, removes and
// assigns, then writes a backup; a later run finds the same data in the
// data file, and a restore of the backup in a fresh directory gives the
// same export; a kill -9 after the first idle moment loses neither what
// the data file held nor what the journal holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const char NODES[] = R"(tags: FREE_BAG global natural "Tags"
flips: FREE_BAG global natural "Flips"
score: FREE_COLUMN (NULL_COLUMN natural natural) "Score"
done: FREE_COLUMN (NULL_COLUMN global natural) "Done"
me: SELF_COLUMN global
n5: CONSTANT_COLUMN_NATURAL global natural 5
n6: CONSTANT_COLUMN_NATURAL global natural 6
n7: CONSTANT_COLUMN_NATURAL global natural 7
n8: CONSTANT_COLUMN_NATURAL global natural 8
n9: CONSTANT_COLUMN_NATURAL global natural 9
first: CONSTANT_COLUMN_STRING global string "backup.txt"
second: CONSTANT_COLUMN_STRING global string "again.txt"
backup: SYSTEM_METHOD string "Run::Backup"
restore: SYSTEM_METHOD string "Run::Restore"
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

// The first run (Done empty) inserts 5, 6, 9 and 5 again, removes 6, sets
// Score of 5 to 7 and of 9 to 8, then to 8 again, writes "backup.txt" and
// sets Done; a later run of the same program (the same data file) writes
// "again.txt".
const char MAIN[] =
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) "
    "(SEQUENCE_METHOD [(INSERT_METHOD tags me n5) (INSERT_METHOD tags me n6) (INSERT_METHOD tags me n9) "
    "(INSERT_METHOD tags me n5) (REMOVE_METHOD tags me n6) (ASSIGN_METHOD n5 score n7) "
    "(ASSIGN_METHOD n9 score n8) (ASSIGN_METHOD n9 score n8) (DEREFERENCE_METHOD first backup) "
    "(ASSIGN_METHOD me done n5) exit]) "
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD second backup) exit]))";
const char RESTORE[] =
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD first restore) (DEREFERENCE_METHOD second backup) exit])";

class FreeKindsVylTest : public TempDirTest {
 protected:
  void Program(const std::string& directory, const std::string& main, const std::string& idle = "") {
    ASSERT_TRUE(WriteProgram(directory + "/DEFAULT.tier", LauncherProgram(13, NODES, main, idle)));
  }
  void Run(const std::string& directory) {
    VylRun r = RunVyl(directory, {"-current", "0", "BLIND"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitcode, 0) << r.err;
    EXPECT_EQ(r.errorslog, "");
  }
  // The lines of the two objects in an export file, as a set.
  static std::set<std::string> Lines(const std::string& path) {
    std::set<std::string> lines;
    std::string text = ReadFileText(path);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.rfind("Tags; ", 0) == 0 || line.rfind("Score; ", 0) == 0 || line.rfind("Flips; ", 0) == 0)
        lines.insert(line);
      at = end + 1;
    }
    return lines;
  }
};

TEST_F(FreeKindsVylTest, WrittenDataAreKeptBackedUpAndRestored) {
  Program(Dir(), MAIN);
  Run(Dir());
  std::set<std::string> written = Lines(PathOf("backup.txt"));
  EXPECT_EQ(written,
            (std::set<std::string>{"Tags; I;          5", "Tags; I;          9",
                                   "Score; C;          5;          7", "Score; C;          9;          8"}))
      << ReadFileText(PathOf("backup.txt"));

  // A later run finds them in the data file.
  EXPECT_FALSE(FileExists(PathOf("again.txt")));
  Run(Dir());
  EXPECT_EQ(Lines(PathOf("again.txt")), written);

  // A restore in a fresh directory gives the same export.
  std::string fresh = PathOf("fresh");
  ASSERT_EQ(mkdir(fresh.c_str(), 0700), 0);
  WriteFileText(fresh + "/backup.txt", ReadFileText(PathOf("backup.txt")));
  Program(fresh, RESTORE);
  Run(fresh);
  EXPECT_EQ(Lines(fresh + "/again.txt"), written);
}

// Free columns keyed by strings and by pairs holding a string: the store
// keeps their keys in its own escaped form, which the export reads back.
// "main" sets three values (one key with a space and a quote, one empty),
// writes "backup.txt" and sets Done; a later run writes "again.txt".
TEST_F(FreeKindsVylTest, ColumnsKeyedByStringsAreBackedUpAndKept) {
  const std::string nodes = std::string(NODES) + R"(string_natural: BUILD_HOLDER string natural
label: FREE_COLUMN (NULL_COLUMN string natural) "Label"
flag: FREE_COLUMN (NULL_COLUMN string_natural natural) "Flag"
)";
  const std::string main =
      "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) "
      "(SEQUENCE_METHOD [(ASSIGN_METHOD (CONSTANT_COLUMN_STRING global string \"x \\\"y\") label n5) "
      "(ASSIGN_METHOD (CONSTANT_COLUMN_STRING global string \"\") label n6) "
      "(ASSIGN_METHOD (SELECT_COLUMN string_natural (CONSTANT_COLUMN_STRING global string \"ab\") n7) flag n8) "
      "(DEREFERENCE_METHOD first backup) (ASSIGN_METHOD me done n5) exit]) "
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD second backup) exit]))";
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, nodes, main)));
  auto keyed = [](const std::string& text) {
    std::set<std::string> lines;
    for (const char* prefix : {"Label; ", "Flag; "})
      for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        lines.insert(text.substr(at, text.find('\n', at) - at));
    return lines;
  };
  Run(Dir());
  std::string written = ReadFileText(PathOf("backup.txt"));
  EXPECT_EQ(keyed(written), (std::set<std::string>{"Label; C; ;          6", "Label; C; \"x%20%22y\";          5",
                                                   "Flag; C; ab;          7;          8"}))
      << written;
  // A later run reads the same keys back from the data file.
  Run(Dir());
  EXPECT_EQ(keyed(ReadFileText(PathOf("again.txt"))), keyed(written));
}

// Changes made by "main" reach the data file at the first idle moment;
// "Application_Idle" inserts into Tags and sets Score once, then flips one
// element of Flips in and out at every call, so that changes go on after
// that moment and into the journal. A kill -9 leaves both; the next start
// replays the journal and exports what the data file and the journal hold.
TEST_F(FreeKindsVylTest, AKillAfterTheFirstIdleMomentLosesNothing) {
  const std::string idle =
      "(SEQUENCE_METHOD [(INSERT_METHOD tags (SINGLETON_COLUMN app_natural global) (KEY_COLUMN_RIGHT "
      "app_natural)) "
      "(ASSIGN_METHOD (KEY_COLUMN_RIGHT app_natural) score (CONSTANT_COLUMN_NATURAL app_natural natural 11)) "
      "(CONDITIONAL_METHOD (DEREFERENCE_COLUMN (SINGLETON_COLUMN app_natural global) (IS_BAG_EMPTY_COLUMN "
      "bool flips)) "
      "(INSERT_METHOD flips (SINGLETON_COLUMN app_natural global) (KEY_COLUMN_RIGHT app_natural)) "
      "(REMOVE_METHOD flips (SINGLETON_COLUMN app_natural global) (KEY_COLUMN_RIGHT app_natural)))])";
  // The first run stays after "main" until it is killed.
  std::string stay = MAIN;
  ReplaceOnce(stay, "(ASSIGN_METHOD me done n5) exit]", "(ASSIGN_METHOD me done n5)]");
  Program(Dir(), stay, idle);
  {
    Background vyl(Dir(), {"-current", "0", "BLIND"}, PathOf("stderr"));
    bool unlocked = false;
    for (int waited = 0; waited < 30000 && !unlocked; waited += 10) {
      unlocked = ReadFileText(PathOf("warnings.log")).find("mem file unlocked") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(unlocked);
    // Killed once the journal took changes made after that moment.
    bool journaled = false;
    for (int waited = 0; waited < 30000 && !journaled; waited += 10) {
      journaled = ReadFileText(PathOf("backup.qvd")).find("Flips; ") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(journaled);
    kill(vyl.pid, SIGKILL);
    vyl.Wait();
  }
  // The journal holds the flips; the element is in Flips when the last one
  // inserted it.
  std::string journal = ReadFileText(PathOf("backup.qvd"));
  ASSERT_NE(journal.find("Flips; "), std::string::npos) << journal;
  size_t inserted = journal.rfind("Flips; I;"), deleted = journal.rfind("Flips; D;");
  bool present = inserted != std::string::npos && (deleted == std::string::npos || inserted > deleted);
  std::set<std::string> expected = Lines(PathOf("backup.txt"));
  expected.insert("Tags; I;          1");
  expected.insert("Score; C;          1;         11");
  if (present) expected.insert("Flips; I;          1");
  // The next start finds Done set: it replays the journal, exports and stops.
  Run(Dir());
  EXPECT_NE(ReadFileText(PathOf("warnings.log")).find("Restore journal replayed"), std::string::npos);
  EXPECT_EQ(Lines(PathOf("again.txt")), expected) << ReadFileText(PathOf("again.txt"));
}

}  // namespace
