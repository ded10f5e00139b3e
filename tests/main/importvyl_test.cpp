// Imported columns and methods on the real vyl, BLIND, with no server
// reachable: an assignment to an imported column and an executed imported
// method each queue one write, kept in the data file for the next run; a
// read-only imported column loads and builds its run-time beside them.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const char NODES[] = R"(ct: BUILD_HOLDER connectivity string
bind "Connectivity_Address" (NULL_COLUMN ct string)
bind "Connectivity_Port" (NULL_COLUMN ct natural)
one: SINGLETON_COLUMN app_natural global
bal: IMPORT_COLUMN_WRITE (CONSTANT_COLUMN_STRING natural string "none") "Main" "Balance"
size: IMPORT_COLUMN_READ (CONSTANT_COLUMN_STRING natural string "none") "Main" "Size"
send: IMPORT_METHOD natural "Main" "Send"
writes: FREE_COLUMN (NULL_COLUMN global natural) "Writes"
runs: FREE_COLUMN (NULL_COLUMN global natural) "Runs"
me: SELF_COLUMN global
n5: CONSTANT_COLUMN_NATURAL global natural 5
n1: CONSTANT_COLUMN_NATURAL global natural 1
n2: CONSTANT_COLUMN_NATURAL global natural 2
word: CONSTANT_COLUMN_STRING global string "new"
pw: SYSTEM_COLUMN global natural "Protocol::PendingWrites"
file: CONSTANT_COLUMN_STRING global string "backup.txt"
backup: SYSTEM_METHOD string "Run::Backup"
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

// The first run sets Balance of 5 and sends 5; every run's idle method then
// records the pending writes, exports and exits.
const char MAIN[] =
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool runs) "
    "(SEQUENCE_METHOD [(ASSIGN_METHOD n5 bal word) (DEREFERENCE_METHOD n5 send) (ASSIGN_METHOD me runs n1)]) "
    "(ASSIGN_METHOD me runs n2))";
const char IDLE[] =
    "(SEQUENCE_METHOD [(ASSIGN_METHOD one writes (DEREFERENCE_COLUMN one pw)) "
    "(DEREFERENCE_METHOD (DEREFERENCE_COLUMN one file) backup) (DEREFERENCE_METHOD one exit)])";

class ImportVylTest : public TempDirTest {
 protected:
  void Program() {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, NODES, MAIN, IDLE)));
  }
  std::string Run() {
    VylRun r = RunVyl(Dir(), {"-current", "0", "BLIND"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitcode, 0) << r.err << r.warningslog;
    EXPECT_EQ(r.errorslog, "");
    return ReadFileText(PathOf("backup.txt"));
  }
};

TEST_F(ImportVylTest, WritesWaitInTheQueueAcrossRuns) {
  Program();
  // The set and the invocation wait for the server; imported data are not
  // the program's own and stay out of the export.
  EXPECT_EQ(Run(), "; \nRuns; C;          1\nWrites; C;          2\n; \n");
  // The next run finds both still queued, and sends nothing more.
  EXPECT_EQ(Run(), "; \nRuns; C;          2\nWrites; C;          2\n; \n");
}

}  // namespace
