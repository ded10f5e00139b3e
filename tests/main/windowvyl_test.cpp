// The windows on the real vyl. Windowless ("BLIND"): the program asks for
// the milestone window (a box of a check box and a push button, 400 x 300),
// nothing is shown, the views give 0 and false, two commits pass, and the
// shut-down line counts five zeros. On the offscreen platform the same
// window opens and the program drives itself from its idle ticks: the views
// give its size and that it runs, it grabs itself to a PNG, a key posted to
// the button reaches the control's consumer, and a close by name arrives as
// "CLOSE", whose handler stops the window and ends the run. A close whose
// close message the program answers with an abort keeps the window; a
// window's menu bar and tool bar show above its content. The bundled
// window example keeps a tick over a restart.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"
#include "support/xvfb.h"
#include "windownodes.h"

namespace {

// The nodes of every program here: those of a window at 400 x 300
// (windownodes.h) and the out file's line writer.
const std::string BASE = WindowNodes(400, 300) + R"(line: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string string "out.txt") (SELF_COLUMN string)) write
)";

// The window is a record of the program's own "Window" holder, made by main.
const std::string NODES = BASE + R"(postpone: SYSTEM_METHOD control_string "Control::Postpone"
newline: DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window string "\n") line
report: SEQUENCE_METHOD [(DEREFERENCE_METHOD (SYSTEM_COLUMN window natural "Window::Width") decimal) newline (DEREFERENCE_METHOD (SYSTEM_COLUMN window natural "Window::Height") decimal) newline (DEREFERENCE_METHOD (CONDITIONAL_COLUMN (SYSTEM_COLUMN window bool "Window::Running") (CONSTANT_COLUMN_STRING window string "running\n") (CONSTANT_COLUMN_STRING window string "stopped\n")) line)]
collect: DEREFERENCE_METHOD (SINGLETON_COLUMN window global) (SYSTEM_METHOD global "Run::CollectGarbage")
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
  RebindLast(text, "Window_Idle", "tick");
  RebindLast(text, "Window_CloseRequested", "closed");
  RebindLast(text, "Control_Consume", "consume");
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

// A column on `on` whose value is the case of the record `self` gives (a
// natural of holder `selfholder`), none for the others.
std::string Cases(const std::string& on, const std::string& self, const std::string& selfholder,
                  const std::string& type, const std::vector<std::pair<int, std::string>>& cases) {
  std::string column = "(NULL_COLUMN " + on + " " + type + ")";
  for (auto at = cases.rbegin(); at != cases.rend(); ++at)
    column = "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool " + self + " (CONSTANT_COLUMN_NATURAL " + on + " " +
             selfholder + " " + std::to_string(at->first) + ")) " + at->second + " " + column + ")";
  return column;
}

std::string Text(const std::string& on, const std::string& text) {
  return "(CONSTANT_COLUMN_STRING " + on + " string \"" + text + "\")";
}
std::string Number(const std::string& on, const std::string& type, int n) {
  return "(CONSTANT_COLUMN_NATURAL " + on + " " + type + " " + std::to_string(n) + ")";
}

// Windows, menus and controls as naturals. Window 1: a main window (flags
// 0x5, one idle timer) of a box (control 2, blue) whose close message is
// window 2, a message box with Yes and No. Window 3: a main window of the
// same box with a menu bar (menu 1: "File", "Edit") and a tool bar (menu 2:
// "Go", "Stop"). main opens window `open` at 400 x 300; its idle ticks run
// `tick`; "Window_CloseRequested" writes "close <window> <key>" and, for
// the box, runs `boxanswer`.
std::string Windows(int open, const std::string& tick, const std::string& boxanswer) {
  const std::string all = BASE + R"(abortclose: SYSTEM_METHOD global "Window::AbortClose"
round: FREE_COLUMN (NULL_COLUMN global natural) "Round"
)" + "boxanswer: " + boxanswer + R"(
closed: SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window_string string "close ") line) (DEREFERENCE_METHOD (DEREFERENCE_COLUMN (KEY_COLUMN_LEFT window_string) (SYSTEM_COLUMN_CONST window number "Number::FromNatural")) decimalnumber) (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window_string string " ") line) (DEREFERENCE_METHOD (KEY_COLUMN_RIGHT window_string) line) (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window_string string "\n") line) (CONDITIONAL_METHOD (EQUAL_COLUMN bool (KEY_COLUMN_LEFT window_string) (CONSTANT_COLUMN_NATURAL window_string window 2)) boxanswer (NULL_METHOD window_string))]
)" + "tick: " + tick + "\n";
  std::string text = LauncherProgram(
      13, all,
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global "
      "window " +
          std::to_string(open) + ") open)])");
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  ReplaceOnce(text, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  ReplaceOnce(text, "menu: FREE_HOLDER \"Menu\"", "menu: NATURAL_HOLDER");
  const std::string self = "(SELF_COLUMN window)";
  Rebind(text, "Window_Flags",
         Cases("window", self, "window", "natural",
               {{1, Number("window", "natural", 5)},
                {2, Number("window", "natural", 0x80 | 0x100)},
                {3, Number("window", "natural", 5)}}));
  Rebind(text, "Window_IdleSteps",
         Cases("window", self, "window", "natural",
               {{1, Number("window", "natural", 1)}, {3, Number("window", "natural", 1)}}));
  Rebind(text, "Window_Content",
         Cases("window", self, "window", "control",
               {{1, Number("window", "control", 2)}, {3, Number("window", "control", 2)}}));
  Rebind(text, "Window_CloseMessage",
         Cases("window", self, "window", "window", {{1, Number("window", "window", 2)}}));
  Rebind(text, "Window_Text", Cases("window", self, "window", "string", {{2, Text("window", "Close it?")}}));
  Rebind(text, "Window_MenuBar", Cases("window", self, "window", "menu", {{3, Number("window", "menu", 1)}}));
  Rebind(text, "Window_ToolBar", Cases("window", self, "window", "menu", {{3, Number("window", "menu", 2)}}));
  RebindLast(text, "Window_Idle", "tick");
  RebindLast(text, "Window_CloseRequested", "closed");
  // The box: code 2, no children, a blue style.
  Rebind(text, "Control_Type", "(SELF_COLUMN control)");
  Rebind(text, "Control_Style", "(CONSTANT_COLUMN_STRING control string \"background: #3080c0\")");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  // The menus: 1 holds 11 and 12, 2 holds 21 and 22, each item shown,
  // enabled and named.
  const std::string owner = "(KEY_COLUMN_LEFT menu_natural)";
  Rebind(text, "Menu_ItemCount",
         Cases("menu", "(SELF_COLUMN menu)", "menu", "natural",
               {{1, Number("menu", "natural", 2)}, {2, Number("menu", "natural", 2)}}));
  auto items = [](int a, int b) {
    return "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT menu_natural) [" + Number("menu_natural", "menu", a) + " " +
           Number("menu_natural", "menu", b) + "])";
  };
  Rebind(text, "Menu_ItemAt",
         Cases("menu_natural", owner, "menu", "menu", {{1, items(11, 12)}, {2, items(21, 22)}}));
  Rebind(text, "Menu_Text",
         Cases("menu", "(SELF_COLUMN menu)", "menu", "string",
               {{11, Text("menu", "File")}, {12, Text("menu", "Edit")}, {21, Text("menu", "Go")},
                {22, Text("menu", "Stop")}}));
  Rebind(text, "Menu_Separator", "(CONSTANT_COLUMN_BOOL_FALSE menu bool)");
  Rebind(text, "Menu_Visible", "(CONSTANT_COLUMN_BOOL_TRUE menu bool)");
  Rebind(text, "Menu_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE menu bool)");
  return text;
}

// The close message answered by the program: a close of window 1 by name
// opens its close message, window 2; the next idle tick (they go on while
// the box asks) answers it with "N", and the box's handler aborts the
// close and stops the box. Window 1 stays and no "CLOSE" reaches it
// (without the abort it does); once the box's answer was taken, its next
// tick (a deleted window ticks no more) reports it kept and ends the run.
TEST_F(WindowVylTest, ACloseTheProgramAbortsFromItsCloseMessageKeepsTheWindow) {
  const std::string onwindow = "(SINGLETON_COLUMN window global)";
  const std::string roundof = "(DEREFERENCE_COLUMN " + onwindow + " round)";
  auto roundis = [&](int n) {
    return "(EQUAL_COLUMN bool " + roundof + " (CONSTANT_COLUMN_NATURAL window natural " + std::to_string(n) +
           "))";
  };
  auto setround = [&](int n) {
    return "(ASSIGN_METHOD " + onwindow + " round (CONSTANT_COLUMN_NATURAL window natural " + std::to_string(n) +
           "))";
  };
  auto closeby = [](int window, const char* key) {
    return "(DEREFERENCE_METHOD (SELECT_COLUMN window_string (CONSTANT_COLUMN_NATURAL window window " +
           std::to_string(window) + ") (CONSTANT_COLUMN_STRING window string \"" + key + "\")) wclose)";
  };
  const std::string report = "(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window string \"kept\\n\") line)";
  // Round 0: ask for the close, whose check opens the box at once. 1: answer
  // the box. 2: wait for the answer to be taken. 3: the window still ticks:
  // report and end.
  const std::string tick =
      "DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool " + roundof +
      ") (SEQUENCE_METHOD [" + setround(1) + " " + closeby(1, "CLOSE") + "]) (CONDITIONAL_METHOD " + roundis(1) +
      " (SEQUENCE_METHOD [" + setround(2) + " " + closeby(2, "N") + "]) (CONDITIONAL_METHOD " + roundis(3) +
      " (SEQUENCE_METHOD [" + report + " gstop leave]) (NULL_METHOD window))))";
  // The box's handler: the abort (or none), the box stopped, the round on.
  struct Case {
    const char* name;
    const char* abort;
    const char* out;
  };
  const Case cases[] = {
      {"aborted", "(DEREFERENCE_METHOD (SINGLETON_COLUMN window_string global) abortclose) ", "close 2 N\nkept\n"},
      {"honoured", "", "close 2 N\nclose 1 CLOSE\nkept\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = PathOf(c.name);
    std::filesystem::create_directory(dir);
    const std::string boxanswer = std::string("SEQUENCE_METHOD [") + c.abort +
                                  "(DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_string) gstop) (ASSIGN_METHOD "
                                  "(SINGLETON_COLUMN window_string global) round (CONSTANT_COLUMN_NATURAL "
                                  "window_string natural 3))]";
    ASSERT_TRUE(WriteProgram(dir + "/DEFAULT.tier", Windows(1, tick, boxanswer)));
    VylRun run = RunVylOffscreen(dir);
    EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
    EXPECT_EQ(run.errorslog, "");
    EXPECT_EQ(ReadFileText(dir + "/out.txt"), c.out);
  }
}

// A main window with a menu bar and a tool bar shows both above its
// content: in its own grab, two rows of dark text stand above the first
// row of the box's blue, the first with "File" at the window's left.
TEST_F(WindowVylTest, TheMenuBarAndToolBarStandAboveTheContent) {
  const std::string tick =
      "DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (SEQUENCE_METHOD [(DEREFERENCE_METHOD (SELECT_COLUMN "
      "window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string \"bars.png\")) grab) gstop "
      "leave])";
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Windows(3, tick, "NULL_METHOD window_string")));
  VylRun run = Shown();
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  const std::string png = PathOf("bars.png");
  const QImage grab(QString::fromStdString(png));
  ASSERT_FALSE(grab.isNull()) << png;
  ASSERT_EQ(grab.width(), 400) << png;
  const QColor blue("#3080c0");
  int top = 0;
  auto blueat = [&](int y) {
    for (int x = 0; x < grab.width(); x++)
      if (grab.pixelColor(x, y) == blue) return true;
    return false;
  };
  while (top < grab.height() && !blueat(top)) top++;
  ASSERT_LT(top, grab.height()) << "no content in " << png;
  // Rows above the content that hold dark pixels, grouped into bands.
  std::vector<std::pair<int, int>> bands;  // first and last row
  std::vector<int> firstx;                 // the leftmost dark pixel of each band
  for (int y = 0; y < top; y++) {
    int x = 0;
    while (x < grab.width() && grab.pixelColor(x, y).lightness() >= 100) x++;
    if (x == grab.width()) continue;
    if (!bands.empty() && bands.back().second == y - 1) {
      bands.back().second = y;
      firstx.back() = std::min(firstx.back(), x);
    } else {
      bands.push_back({y, y});
      firstx.push_back(x);
    }
  }
  ASSERT_GE(bands.size(), 2u) << png;
  EXPECT_LT(firstx.front(), 40) << png;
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

// The bundled window example with a tick of the test's that changes the
// data as a user's clicks would: it ticks the first two check boxes and the
// next tick unticks the first and writes "changed" (each tick one action).
// In the second round, once no window runs (a windowless run), the
// application's idle reports which of the three boxes are ticked, then
// ends the run.
std::string ChangingExample() {
  std::string text = ReadFileText(TestPaths_SourceDir() + "/examples/window.txt");
  if (text.empty()) return text;
  Rebind(text, "Window_IdleSteps", "(CONSTANT_COLUMN_NATURAL window natural 1)");
  for (const char* name : {"bind \"Window_Idle\" ", "bind \"Application_Idle\" "}) {
    const size_t at = text.find(name);
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  }
  auto setbox = [](int box, int state) {
    return "(DEREFERENCE_METHOD (SELECT_COLUMN control_natural (CONSTANT_COLUMN_NATURAL window control " +
           std::to_string(box) + ") (CONSTANT_COLUMN_NATURAL window natural " + std::to_string(state) +
           ")) activechanged)";
  };
  auto out = [](const std::string& text) {
    return "(DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING global string \"out.txt\") "
           "(CONSTANT_COLUMN_STRING global string \"" +
           text + "\")) lostwrite)";
  };
  const std::string round = "(DEREFERENCE_COLUMN (SINGLETON_COLUMN window global) round)";
  auto setround = [](int n) {
    return "(ASSIGN_METHOD (SINGLETON_COLUMN window global) round (CONSTANT_COLUMN_NATURAL window natural " +
           std::to_string(n) + "))";
  };
  std::string report = "SEQUENCE_METHOD [" + out("round 2;");
  for (int box : {2, 3, 4})
    report += " (CONDITIONAL_METHOD (CONTAINS_COLUMN bool ticked (CONSTANT_COLUMN_NATURAL global control " +
              std::to_string(box) + ")) " + out(" " + std::to_string(box)) + " (NULL_METHOD global))";
  report += " " + out("\\n") + " exit]";
  text += "round: FREE_COLUMN (NULL_COLUMN global natural) \"Round\"\n"
          "lostwrite: SYSTEM_METHOD string_string \"LowFile::Write\"\n"
          "lostreport: " + report + "\n"
          "bind \"Window_Idle\" (DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (CONDITIONAL_METHOD "
          "(IS_EMPTY_COLUMN bool " + round + ") (SEQUENCE_METHOD [" + setbox(2, 3) + " " + setbox(3, 3) + " " +
          setround(1) + "]) (CONDITIONAL_METHOD (EQUAL_COLUMN bool " + round +
          " (CONSTANT_COLUMN_NATURAL window natural 1)) (SEQUENCE_METHOD [" + setbox(2, 1) + " " + setround(2) +
          " (DEREFERENCE_METHOD (SINGLETON_COLUMN window global) " + out("changed\\n") +
          ")]) (NULL_METHOD window))))\n"
          "lostidle: CONDITIONAL_METHOD (EQUAL_COLUMN bool round (CONSTANT_COLUMN_NATURAL global natural 2)) "
          "(CONDITIONAL_METHOD (DEREFERENCE_COLUMN mainwindow (SYSTEM_COLUMN window bool \"Window::Running\")) "
          "(NULL_METHOD global) lostreport) (NULL_METHOD global)\n"
          "bind \"Application_Idle\" (DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) lostidle)\n";
  return text;
}

// The display goes away under a shown window that has changed the data:
// the run ends without an internal-error report, says why in its warnings,
// leaves no file of a stray name (whatever it reports goes to the working
// directory's logs) and no sanitizer report; the next start replays its
// journal with every change.
TEST_F(WindowVylTest, ALostDisplayLeavesNoStrayFile) {
  ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
  const std::string text = ChangingExample();
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  WriteFileText(PathOf("out.txt"), "");
  Background vyl(Dir(), {"-current", "0"}, PathOf("stderr"), VylBinary(), {"QT_QPA_PLATFORM=xcb"});
  bool changed = false;
  for (int waited = 0; waited < 90000 && !changed; waited += 10) {
    changed = ReadFileText(PathOf("out.txt")) == "changed\n";
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(changed) << ReadFileText(PathOf("stderr")) << ReadFileText(PathOf("warnings.log"));
  Xvfb_Stop();
  const int status = vyl.Wait();
  ASSERT_NE(status, -1);
  const std::string err = ReadFileText(PathOf("stderr"));
  EXPECT_TRUE(WIFEXITED(status)) << status << err;
  const std::regex known(
      R"(DEFAULT\.tier|backup\.qvd|warnings\.log|errors\.log|out\.txt|stderr|primary\.[0-9]+\.mem(\.lock)?)");
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::regex_match(name, known)) << "stray file \"" << name << "\"";
  }
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("Error #"), std::string::npos) << err;
  EXPECT_EQ(ReadFileText(PathOf("errors.log")), "");
  EXPECT_THAT(ReadFileText(PathOf("warnings.log")), testing::HasSubstr("the display was lost"));

  // The second box was ticked, the first ticked and unticked: the journal
  // replays both ticks and the round.
  VylRun again = RunVyl(Dir(), {"-current", "0", "BLIND"}, 60000);
  EXPECT_TRUE(again.exited && again.exitcode == 0) << again.err << again.errorslog;
  EXPECT_EQ(again.errorslog, "");
  EXPECT_THAT(again.warningslog, testing::HasSubstr("Restore journal replayed"));
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), "changed\nround 2; 3\n");
}

}  // namespace
