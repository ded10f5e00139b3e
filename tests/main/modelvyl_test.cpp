// The item model on the real vyl, windowless: mistyped reserved names end
// the load with their line, a missing required one ends set-up, a program
// that commits runs and exits cleanly with the model's foundries set up,
// and the program's go-to runs (no dummy) on rows no list shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/modelprog.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Fixture: Program writes DEFAULT.tier and fails the test at once if the write fails, and Blind
// runs vyl windowless in the test's directory.
class ModelVylTest : public TempDirTest {
 protected:
  void Program(const std::string& text) { ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text)); }
  VylRun Blind() { return RunVyl(Dir(), {"-current", "0", "BLIND"}); }
  // A run that ended by itself with exit code 0 and no fatal report.
  static void ExpectClean(const VylRun& r) {
    // A clean run needs a normal exit (not a signal), exit code 0 and an empty errors.log.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitcode, 0) << r.err;
    EXPECT_EQ(r.errorslog, "");
  }
  // The model program whose name binding is replaced by another.
  std::string Replaced(const std::string& from, const std::string& to) {
    std::string text = ModelProgram_Source();
    // Only the first match is replaced, so "from" must be an exact, complete binding line of the
    // model program.
    ReplaceOnce(text, from, to);
    return text;
  }
};

// The rows wrap Variant_Type's column in a FREE_COLUMN, drop a natural from Row_ValueAtFor's
// holder, and add one to Row_MakeCurrent's holder.
TEST_F(ModelVylTest, AMistypedNameEndsTheLoadWithItsLine) {
  struct Row {
    const char* from;
    const char* to;
    const char* error;
  };
  const Row rows[] = {
      {"bind \"Variant_Type\" (NULL_COLUMN variant natural)",
       "bind \"Variant_Type\" (FREE_COLUMN (NULL_COLUMN variant natural) \"Stored\")", "Error #6mo986"},
      {"bind \"Row_ValueAtFor\" (NULL_COLUMN row_natural_natural variant)",
       "bind \"Row_ValueAtFor\" (NULL_COLUMN row_natural variant)", "Error #6mo974"},
      {"bind \"Row_MakeCurrent\" (NULL_METHOD row_natural_natural)",
       "bind \"Row_MakeCurrent\" (NULL_METHOD row_natural_natural_natural)", "Error #6mo1187"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    Program(Replaced(row.from, row.to));
    // errors.log is removed before each row, so the previous row's report cannot satisfy this
    // row's check.
    unlink(PathOf("errors.log").c_str());
    VylRun r = Blind();
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_THAT(r.errorslog, HasSubstr(row.error));
  }
}

TEST_F(ModelVylTest, AMissingRequiredNameEndsSetUp) {
  // The newline is removed along with the binding, which deletes the whole line.
  Program(Replaced("bind \"Row_Selected\" (NULL_COLUMN row bool)\n", ""));
  VylRun r = Blind();
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_THAT(r.warningslog, HasSubstr("Model::Setup - the program declares no \"Row_Selected\""));
  EXPECT_THAT(r.errorslog, HasSubstr("Error #6mo1300"));
}

TEST_F(ModelVylTest, AProgramThatCommitsExitsCleanly) {
  std::string text = LauncherProgram(13,
                                     "gc: SYSTEM_METHOD global \"Run::CollectGarbage\"\n"
                                     "exit: SYSTEM_METHOD global \"Toolkit::Exit\"\n",
                                     "gc",
                                     "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) "
                                     "(SEQUENCE_METHOD [gc exit]))");
  ReplaceOnce(text, "CONSTANT_COLUMN_BOOL_TRUE app bool", "CONSTANT_COLUMN_BOOL_FALSE app bool");
  Program(text);
  VylRun r = Blind();
  ExpectClean(r);
  // This note shows that gc, run before exit in "main", actually ran.
  EXPECT_THAT(r.warningslog, HasSubstr("Garbage collection finished"));
}

// "where" pairs the rows 5 and 6 with the natural 2, and Model::GoTo is called on it twice before
// exit.
TEST_F(ModelVylTest, GoToRunsOnRowsNoListShows) {
  std::string text = LauncherProgram(
      13,
      "row_row_natural: BUILD_HOLDER row_row natural\n"
      "goto: SYSTEM_METHOD row_row_natural \"Model::GoTo\"\n"
      "rows: SELECT_COLUMN row_row (CONSTANT_COLUMN_NATURAL global row 5) "
      "(CONSTANT_COLUMN_NATURAL global row 6)\n"
      "where: SELECT_COLUMN row_row_natural rows (CONSTANT_COLUMN_NATURAL global natural 2)\n"
      "exit: SYSTEM_METHOD global \"Toolkit::Exit\"\n",
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD where goto) (DEREFERENCE_METHOD where goto) exit])");
  // With row turned into a natural holder, the constant naturals 5 and 6 serve as rows that no
  // list shows.
  ReplaceOnce(text, "row: FREE_HOLDER \"Row\"", "row: NATURAL_HOLDER");
  ReplaceOnce(text, "CONSTANT_COLUMN_BOOL_TRUE app bool", "CONSTANT_COLUMN_BOOL_FALSE app bool");
  Program(text);
  VylRun r = Blind();
  ExpectClean(r);
  // Without the dummy-action note, the real Model::GoTo ran.
  EXPECT_THAT(r.warningslog, Not(HasSubstr("Executing dummy action Model::GoTo")));
}

}  // namespace
