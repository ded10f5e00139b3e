// The windows on the real vyl, windowless ("BLIND"): the program asks for
// the milestone window (a scrolled box of a check box and a push button,
// 400 x 300), nothing is shown, the views give 0 and false, two commits
// pass, and the shut-down line counts five zeros.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// The node table spliced into the launcher program. "report" writes Window::Width, Window::Height
// and then 1 or 0 for Window::Running to out.txt, each followed by a newline. "geometry" builds
// the start request as ((1000000, 1000000), (400, 300)), 0 through the nested pair holders. "tick"
// reports, grabs the window into grab.png, stops it and exits.
const char NODES[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
nn: BUILD_HOLDER natural natural
nnnn: BUILD_HOLDER nn nn
nnnnn: BUILD_HOLDER nnnn natural
start: BUILD_HOLDER window nnnnn
name: CONSTANT_COLUMN_STRING global string "out.txt"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
gstart: SYSTEM_METHOD start "Gui::Start"
gstop: SYSTEM_METHOD window "Gui::Stop"
grab: SYSTEM_METHOD window_string "Window::Grab"
exit: DEREFERENCE_METHOD (SINGLETON_COLUMN window global) (SYSTEM_METHOD global "Toolkit::Exit")
collect: DEREFERENCE_METHOD (SINGLETON_COLUMN window global) (SYSTEM_METHOD global "Run::CollectGarbage")
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "out.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING window string "out.txt") (CONSTANT_COLUMN_STRING window string "\n")) write
report: SEQUENCE_METHOD [(DEREFERENCE_METHOD (SYSTEM_COLUMN window natural "Window::Width") decimal) newline (DEREFERENCE_METHOD (SYSTEM_COLUMN window natural "Window::Height") decimal) newline (DEREFERENCE_METHOD (CONDITIONAL_COLUMN (SYSTEM_COLUMN window bool "Window::Running") (CONSTANT_COLUMN_NATURAL window natural 1) (CONSTANT_COLUMN_NATURAL window natural 0)) decimal) newline]
first: CONSTANT_COLUMN_NATURAL global window 1
geometry: SELECT_COLUMN nnnnn (SELECT_COLUMN nnnn (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL global natural 1000000) (CONSTANT_COLUMN_NATURAL global natural 1000000)) (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL global natural 400) (CONSTANT_COLUMN_NATURAL global natural 300))) (CONSTANT_COLUMN_NATURAL global natural 0)
open: DEREFERENCE_METHOD (SELECT_COLUMN start first geometry) gstart
tick: DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL window_natural window 1) (SEQUENCE_METHOD [report (DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string "grab.png")) grab) gstop exit])
)";

// The window: flags 0x5, one idle timer, a box (control 2) holding a check
// box (14) and a push button (18).
std::string Program(bool blind) {
  // Blind, the launch creates out.txt, opens window 1, reports on it at once, runs the collector
  // twice and exits. Otherwise it only creates the file and opens the window, and the idle "tick"
  // does the rest.
  std::string text = LauncherProgram(
      13, NODES,
      blind ? "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) open (DEREFERENCE_METHOD first report) "
              "(DEREFERENCE_METHOD first collect) (DEREFERENCE_METHOD first collect) (DEREFERENCE_METHOD first "
              "exit)])"
            : "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) open])");
  // Natural holders let the constant columns below name window 1 and controls 2, 14 and 18 as
  // plain numbers.
  ReplaceOnce(text, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  // The launcher's binding goes; the new one follows the program's labels.
  auto rebind = [&text](const std::string& name, const std::string& object) {
    // The binding line must be in the launcher text; only its first occurrence is replaced.
    const std::string head = "bind \"" + name + "\" ";
    size_t at = text.find(head);
    // Erases from the head through its own newline, so no empty line is left behind.
    text.erase(at, text.find('\n', at) + 1 - at);
    // The new binding goes at the end of the text.
    text += head + object + "\n";
  };
  rebind("Window_Flags", "(CONSTANT_COLUMN_NATURAL window natural 5)");
  rebind("Window_IdleSteps", "(CONSTANT_COLUMN_NATURAL window natural 1)");
  rebind("Window_Content", "(CONSTANT_COLUMN_NATURAL window control 2)");
  rebind("Window_Idle", "tick");
  // Each control's type is its own number, so controls 2, 14 and 18 are of types 2, 14 and 18.
  rebind("Control_Type", "(SELF_COLUMN control)");
  // Only control 2 has a count (2); every other control answers null, so the check box and the
  // button hold nothing.
  rebind("Control_Count", "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool (SELF_COLUMN control) (CONSTANT_COLUMN_NATURAL "
                          "control control 2)) (CONSTANT_COLUMN_NATURAL control natural 2) (NULL_COLUMN control "
                          "natural))");
  // The pair's natural indexes the list, so the box's children are 14 then 18.
  rebind("Control_ContentAt",
         "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT control_natural) [(CONSTANT_COLUMN_NATURAL control_natural control "
         "14) (CONSTANT_COLUMN_NATURAL control_natural control 18)])");
  rebind("Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  return text;
}

class WindowVylTest : public TempDirTest {};

TEST_F(WindowVylTest, BlindNothingIsShown) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program(true)));
  // Runs the program in BLIND mode with "-current 0".
  VylRun run = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  // Three newlines only: report ran once, and its three numbers added no characters to the file.
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), "\n\n\n");
  // Every count is 0 because no window was ever shown.
  EXPECT_NE(run.warningslog.find("0 windows opened within 4s, 0 within 8s, 0 withing 12s, 0 after 12s not "
                                 "pending, 0 pending"),
            std::string::npos)
      << run.warningslog;
}

}  // namespace
