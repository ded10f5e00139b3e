// The windows on the real vyl. Windowless ("BLIND"): the program asks for
// the milestone window (a box of a check box and a push button, 400 x 300),
// nothing is shown, the views give 0 and false, two commits pass, and the
// shut-down line counts five zeros. On the offscreen platform the same
// window opens and the program drives itself from its idle ticks: the views
// give its size and that it runs, it grabs itself to a PNG, a key posted to
// the button reaches the control's consumer, and a close by name arrives as
// "CLOSE", whose handler stops the window and ends the run. The bundled
// window example keeps a tick over a restart.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "outwriter.h"
#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"
#include "support/xvfb.h"
#include "windownodes.h"

namespace {

// The window is a record of the program's own "Window" holder, made by main;
// a state of 1 asks for a normal window (a natural is never 0, and a build
// with a missing part is no record at all).
const std::string NODES = std::string("number: NUMBER_HOLDER\nstring_string: BUILD_HOLDER string string\n") +
                          OUT_WRITER + WINDOW_NODES +
                          R"(postpone: SYSTEM_METHOD control_string "Control::Postpone"
line: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string string "out.txt") (SELF_COLUMN string)) write
newline: DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window string "\n") line
report: SEQUENCE_METHOD [(DEREFERENCE_METHOD (SYSTEM_COLUMN window natural "Window::Width") decimal) newline (DEREFERENCE_METHOD (SYSTEM_COLUMN window natural "Window::Height") decimal) newline (DEREFERENCE_METHOD (CONDITIONAL_COLUMN (SYSTEM_COLUMN window bool "Window::Running") (CONSTANT_COLUMN_STRING window string "running\n") (CONSTANT_COLUMN_STRING window string "stopped\n")) line)]
leave: DEREFERENCE_METHOD (SINGLETON_COLUMN window global) exit
collect: DEREFERENCE_METHOD (SINGLETON_COLUMN window global) (SYSTEM_METHOD global "Run::CollectGarbage")
geometry: SELECT_COLUMN nnnnn (SELECT_COLUMN nnnn (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 1000000) (CONSTANT_COLUMN_NATURAL window natural 1000000)) (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 400) (CONSTANT_COLUMN_NATURAL window natural 300))) (CONSTANT_COLUMN_NATURAL window natural 1)
open: DEREFERENCE_METHOD (SELECT_COLUMN start (SELF_COLUMN window) geometry) gstart
blind: SEQUENCE_METHOD [open report collect collect leave]
shown: SEQUENCE_METHOD [open]
tick: DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (SEQUENCE_METHOD [report (DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string "grab.png")) grab) (DEREFERENCE_METHOD (SELECT_COLUMN control_string (CONSTANT_COLUMN_NATURAL window control 18) (CONSTANT_COLUMN_STRING window string "Space")) postpone) (DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string "CLOSE")) wclose)])
consume: SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING control_string string "consume ") line) (DEREFERENCE_METHOD (KEY_COLUMN_RIGHT control_string) line) (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING control_string string "\n") line)]
closed: SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window_string string "close ") line) (DEREFERENCE_METHOD (KEY_COLUMN_RIGHT window_string) line) (DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_string) (SEQUENCE_METHOD [newline gstop leave]))]
)";

// The window: flags 0x5, one idle timer, a box (control 2) holding a check
// box (14) and a push button (18); controls are naturals, their own kinds.
std::string Program(bool blind) {
  std::string text = LauncherProgram(
      13, NODES,
      std::string(
          "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (NEW_DEREFERENCE_METHOD global window ") +
          (blind ? "blind" : "shown") + ")])");
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  Rebind(text, "Window_Flags", "(CONSTANT_COLUMN_NATURAL window natural 5)");
  Rebind(text, "Window_IdleSteps", "(CONSTANT_COLUMN_NATURAL window natural 1)");
  Rebind(text, "Window_Content", "(CONSTANT_COLUMN_NATURAL window control 2)");
  // Bindings to the program's own labels move after them.
  for (const char* name : {"Window_Idle", "Window_CloseRequested", "Control_Consume"}) {
    const std::string head = std::string("bind \"") + name + "\" ";
    const size_t at = text.find(head);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the launcher binds no " << name;
      continue;
    }
    text.erase(at, text.find('\n', at) + 1 - at);
  }
  text +=
      "bind \"Window_Idle\" tick\nbind \"Window_CloseRequested\" closed\nbind \"Control_Consume\" consume\n";
  Rebind(text, "Control_Type", "(SELF_COLUMN control)");
  Rebind(text, "Control_Count",
         "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool (SELF_COLUMN control) (CONSTANT_COLUMN_NATURAL control "
         "control 2)) "
         "(CONSTANT_COLUMN_NATURAL control natural 2) (NULL_COLUMN control natural))");
  Rebind(text, "Control_ContentAt",
         "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT control_natural) [(CONSTANT_COLUMN_NATURAL control_natural "
         "control "
         "14) (CONSTANT_COLUMN_NATURAL control_natural control 18)])");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  return text;
}

class WindowVylTest : public TempDirTest {
 protected:
  VylRun Shown() { return RunVylOffscreen(Dir()); }
};

TEST_F(WindowVylTest, BlindNothingIsShown) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program(true)));
  VylRun run = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  // A natural 0 is no record: the two sizes write nothing.
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), "\n\nstopped\n");
  EXPECT_NE(run.warningslog.find("0 windows opened within 4s, 0 within 8s, 0 withing 12s, 0 after 12s not "
                                 "pending, 0 pending"),
            std::string::npos)
      << run.warningslog;
}

TEST_F(WindowVylTest, ShownDrivesItselfFromIdleTicks) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program(false)));
  VylRun run = Shown();
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  const std::string out = ReadFileText(PathOf("out.txt"));
  // The first tick's report, then the posted key and the close, in the
  // order the program asked for them (focus changes come in between).
  const size_t report = out.find("400\n300\nrunning\n");
  const size_t consume = out.find("consume Space\n");
  const size_t close = out.find("close CLOSE\n");
  EXPECT_NE(report, std::string::npos) << out;
  EXPECT_NE(consume, std::string::npos) << out;
  EXPECT_LT(report, consume) << out;
  EXPECT_NE(close, std::string::npos) << out;
  EXPECT_LT(consume, close) << out;

  const std::string png = PathOf("grab.png");
  QImage grab(QString::fromStdString(png));
  ASSERT_FALSE(grab.isNull()) << png;
  EXPECT_EQ(grab.size(), QSize(400, 300)) << png;
  // The bottom of the window, below the two controls, is the window's
  // background, and not the offscreen screen's black.
  const QColor below = grab.pixelColor(200, 250);
  EXPECT_GT(below.lightness(), 128) << png;
  EXPECT_EQ(below, grab.pixelColor(100, 200)) << png;
  EXPECT_NE(run.warningslog.find("1 windows opened within 4s"), std::string::npos) << run.warningslog;
}

// The bundled window example, driven by an idle tick of the test's: the
// first run grabs the window, ticks the second check box through the
// example's own handler and closes the window by name; the second run, on
// the same data, grabs it again and presses the close button (a key posted
// to it). Both runs end cleanly, and only one check box's indicator differs
// between the two pictures.
TEST_F(WindowVylTest, TheExampleKeepsItsTicksOverARestart) {
  std::string text = ReadFileText(TestPaths_SourceDir() + "/examples/window.txt");
  ASSERT_FALSE(text.empty());
  Rebind(text, "Window_IdleSteps", "(CONSTANT_COLUMN_NATURAL window natural 1)");
  const size_t at = text.find("bind \"Window_Idle\" ");
  ASSERT_NE(at, std::string::npos);
  text.erase(at, text.find('\n', at) + 1 - at);
  text += R"(round: FREE_COLUMN (NULL_COLUMN global natural) "Round"
grab: SYSTEM_METHOD window_string "Window::Grab"
postpone: SYSTEM_METHOD control_string "Control::Postpone"
bind "Window_Idle" (DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool (DEREFERENCE_COLUMN (SINGLETON_COLUMN window global) round)) (SEQUENCE_METHOD [(DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string "before.png")) grab) (ASSIGN_METHOD (SINGLETON_COLUMN window global) round (CONSTANT_COLUMN_NATURAL window natural 1)) (DEREFERENCE_METHOD (SELECT_COLUMN control_natural (CONSTANT_COLUMN_NATURAL window control 3) (CONSTANT_COLUMN_NATURAL window natural 3)) activechanged) closewindow]) (SEQUENCE_METHOD [(DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string "after.png")) grab) (DEREFERENCE_METHOD (SELECT_COLUMN control_string (CONSTANT_COLUMN_NATURAL window control 5) (CONSTANT_COLUMN_STRING window string "Space")) postpone)])))
)";
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  for (int round = 1; round <= 2; ++round) {
    VylRun run = Shown();
    EXPECT_TRUE(run.exited && run.exitcode == 0) << round << run.err << run.errorslog;
    EXPECT_EQ(run.errorslog, "") << round;
  }
  const QImage before(QString::fromStdString(PathOf("before.png")));
  const QImage after(QString::fromStdString(PathOf("after.png")));
  ASSERT_FALSE(before.isNull()) << PathOf("before.png");
  ASSERT_FALSE(after.isNull()) << PathOf("after.png");
  ASSERT_EQ(before.size(), QSize(400, 300));
  ASSERT_EQ(after.size(), QSize(400, 300));
  QRect changed;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty()) << PathOf("after.png");
  // One indicator: small, and right of the first check box, which stays
  // unticked (the box lays its four controls out in a row).
  EXPECT_LT(changed.width(), 24) << changed.x() << "," << changed.y();
  EXPECT_LT(changed.height(), 24) << changed.x() << "," << changed.y();
  EXPECT_GT(changed.left(), 40) << changed.x() << "," << changed.y();
}

// The display goes away under a shown window: the run ends, and whatever it
// reports on the way out goes to the working directory's "errors.log", never
// to a file of some other name.
TEST_F(WindowVylTest, ALostDisplayLeavesNoStrayFile) {
  ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
  const std::string text = ReadFileText(TestPaths_SourceDir() + "/examples/window.txt");
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  Background vyl(Dir(), {"-current", "0"}, PathOf("stderr"), VylBinary(), {"QT_QPA_PLATFORM=xcb"});
  bool unlocked = false;
  for (int waited = 0; waited < 60000 && !unlocked; waited += 10) {
    unlocked = ReadFileText(PathOf("warnings.log")).find("mem file unlocked") != std::string::npos;
    if (!unlocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(unlocked) << ReadFileText(PathOf("stderr"));
  Xvfb_Stop();
  ASSERT_NE(vyl.Wait(), -1);
  const std::regex known(R"(DEFAULT\.tier|backup\.qvd|warnings\.log|errors\.log|stderr|primary\.[0-9]+\.mem(\.lock)?)");
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::regex_match(name, known)) << "stray file \"" << name << "\"";
  }
  // A report the run made is in the log too; nothing was read after its end.
  const std::string err = ReadFileText(PathOf("stderr"));
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  const size_t at = err.find("Error #");
  if (at != std::string::npos)
    EXPECT_NE(ReadFileText(PathOf("errors.log")).find(err.substr(at, err.find('\n', at) - at)), std::string::npos)
        << err;
}

}  // namespace
