// The controls on the real vyl. Windowless: a program that declares every
// control name runs and exits, a mistyped one ends the load with its line,
// a missing required one ends set-up. On the offscreen platform without any
// window: keys the program posts to control records never shown reach its
// reserved methods by the records' kinds and the keys' names, as do focus
// requests; a line edit's focus request waits for its control, holding
// back the keys posted after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/keyplay.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The idle method ends the run.
const char IDLE[] = "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) (SYSTEM_METHOD global \"Toolkit::Exit\"))";

class ControlVylTest : public TempDirTest {
 protected:
  void Program(const std::string& text) { ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text)); }
  VylRun Blind() { return RunVyl(Dir(), {"-current", "0", "BLIND"}); }
  // Graphical, on the offscreen platform.
  VylRun Shown() { return RunVylOffscreen(Dir()); }
  // The control program whose methods write "calls.txt", with main posting
  // keys and idle ending the run.
  std::string Posting(const std::string& nodes, const std::string& methods,
                      const std::vector<std::string>& optional = {}) {
    std::string text = ControlProgram_Source(nodes, "(SEQUENCE_METHOD [" + methods + "])");
    Rebind(text, "Application_Idle", IDLE);
    ControlProgram_Record(text, "calls.txt", optional);
    return text;
  }
};

TEST_F(ControlVylTest, EveryNameDeclaredRunsWindowless) {
  std::string text = LauncherProgram(13,
                                     "bind \"Control_Font\" (NULL_COLUMN control string)\n"
                                     "bind \"Control_ExpandedRows\" (NULL_BAG control row)\n"
                                     "bind \"Control_DropBefore\" (NULL_METHOD control_natural_natural)\n"
                                     "bind \"Control_InsertRemove\" (NULL_METHOD control_natural_natural)\n",
                                     "(NULL_METHOD global)", IDLE);
  ReplaceOnce(text, "CONSTANT_COLUMN_BOOL_TRUE app bool", "CONSTANT_COLUMN_BOOL_FALSE app bool");
  Program(text);
  VylRun r = Blind();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(r.errorslog, "");
}

TEST_F(ControlVylTest, AMistypedOrMissingNameEndsTheRun) {
  struct Row {
    const char* name;
    const char* object;  // empty: left out
    const char* error;
  };
  const Row rows[] = {
      {"Control_Type", "(FREE_COLUMN (NULL_COLUMN control natural) \"Stored\")", "Error #6co10885"},
      {"Control_ContentAt2", "(NULL_COLUMN control_natural_natural control)", "Error #6co11033"},
      {"Control_Select", "(NULL_METHOD control_natural_natural)", "Error #6co11365"},
      {"Control_Consume", "", "Error #6co11415"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    std::string text = LauncherProgram(13, "", "(NULL_METHOD global)");
    if (*row.object)
      Rebind(text, row.name, row.object);
    else
      ReplaceOnce(text, "bind \"" + std::string(row.name) + "\" (NULL_METHOD control_string)\n", "");
    Program(text);
    unlink(PathOf("errors.log").c_str());
    VylRun r = Blind();
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_THAT(r.errorslog, HasSubstr(row.error));
    if (!*row.object)
      EXPECT_THAT(r.warningslog, HasSubstr("Control::Setup - the program declares no \"Control_Consume\""));
  }
}

// Records are their own kind codes: 14 a check box, 1 a splitter, 27 a tab
// bar, 9 a tree, 23 a line edit, 99 none.
TEST_F(ControlVylTest, PostedKeysReachTheMethodsByKindAndName) {
  struct Post {
    Natural record;
    const char* key;
  };
  const Post posts[] = {{14, "Space"}, {1, "Cut"}, {27, "Delete"}, {9, "End"},
                        {23, "Cut"},   {23, "Delete"}, {99, "Space"}};
  std::string nodes, methods;
  for (size_t i = 0; i < std::size(posts); i++) {
    KeyPlay_Posts p = KeyPlay_Postpone(posts[i].record, {KeyPlay_Key(posts[i].key)}, "p" + std::to_string(i) + "_");
    nodes += p.nodes;
    methods += p.methods + " ";
  }
  nodes += "focus: SYSTEM_METHOD control \"Gui::Focus\"\n";
  methods +=
      "(DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global control 14) focus) "
      "(DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global control 1) focus) ";
  // The control actions on a record never shown do nothing, and are no
  // stand-ins (rows are naturals here).
  nodes +=
      "control_row_natural: BUILD_HOLDER control_row natural\n"
      "goto: SYSTEM_METHOD control_row_natural \"Control::GoTo\"\n"
      "edit: SYSTEM_METHOD control_natural \"Control::Edit\"\n";
  methods +=
      "(DEREFERENCE_METHOD (SELECT_COLUMN control_row_natural (SELECT_COLUMN control_row "
      "(CONSTANT_COLUMN_NATURAL global control 5) (CONSTANT_COLUMN_NATURAL global row 7)) "
      "(CONSTANT_COLUMN_NATURAL global natural 2)) goto) "
      "(DEREFERENCE_METHOD (SELECT_COLUMN control_natural (CONSTANT_COLUMN_NATURAL global control 5) "
      "(CONSTANT_COLUMN_NATURAL global natural 1)) edit)";
  for (bool leavedrag : {false, true}) {
    SCOPED_TRACE(leavedrag ? "with Control_LeaveDrag" : "without Control_LeaveDrag");
    std::vector<std::string> optional;
    if (leavedrag) optional.push_back("LeaveDrag");
    std::string text = Posting(nodes, methods, optional);
    ReplaceOnce(text, "row: FREE_HOLDER \"Row\"", "row: NATURAL_HOLDER");
    Program(text);
    WriteFileText(PathOf("calls.txt"), "");
    VylRun r = Shown();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitcode, 0) << r.err;
    EXPECT_EQ(r.errorslog, "");
    // A cut in a line edit is its own; focus requests without a control
    // reach the program by the focus key's name (none).
    EXPECT_EQ(ReadFileText(PathOf("calls.txt")), std::string("Consume (14,Space)\n"
                                                              "SplitterMoved ((1,1),1)\n"
                                                              "ToggleAt (27,1)\n") +
                                                      (leavedrag ? "LeaveDrag 9\n" : "") +
                                                      "Consume (23,Delete)\n"
                                                      "Consume (99,Space)\n"
                                                      "Consume (14,)\n"
                                                      "Consume (1,)\n");
    EXPECT_THAT(r.warningslog, Not(HasSubstr("Executing dummy action Control::")));
    EXPECT_THAT(r.warningslog, Not(HasSubstr("Key not recognized")));
  }
}

// A line edit's focus request waits for its control: the keys posted after
// it wait behind it, and the run ends with them unsent.
TEST_F(ControlVylTest, ALineEditsFocusRequestWaits) {
  KeyPlay_Posts before = KeyPlay_Postpone(14, {KeyPlay_Key("Space")}, "b_");
  KeyPlay_Posts after = KeyPlay_Postpone(14, {KeyPlay_Key("Delete")}, "a_");
  Program(Posting(before.nodes + after.nodes + "focus: SYSTEM_METHOD control \"Gui::Focus\"\n",
                  before.methods + " (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global control 23) focus) " +
                      after.methods));
  WriteFileText(PathOf("calls.txt"), "");
  VylRun r = Shown();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(ReadFileText(PathOf("calls.txt")), "Consume (14,Space)\n");
}

}  // namespace
