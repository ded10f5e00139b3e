// The tree on the real vyl, on the offscreen platform: a main window holds a
// splitter (control 1) of a tree (control 9, three columns) and its slave
// (control 109, a tree of two columns whose master is 9), both over the
// same top-level rows, row n showing n in every column. The program drives
// itself from its idle ticks, one step a tick (built-ins, column changes,
// "Window::Grab" pictures), then closes the window; its control methods
// append their calls to "out.txt". Python's imaging library reads the
// pictures: the selected rows' highlight, the holiday column, the grid and
// the line under a row limit, the rows after a go-to, the cell editor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/controlprog.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "windownodes.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Control records (naturals, "Control_Type" from the table below).
constexpr int SPLITTER = 1, TREE = 9, SLAVE = 109, EDITOR = 23, POPUPEDIT = 223;
// Window records: the main window and the pop-up editor window.
constexpr int MAINWINDOW = 1, POPUPWINDOW = 2;
// The background colour of the marked row's cells: 0xFF8000.
constexpr int MARK = 16744448;

// What a scene holds and does.
struct Scene {
  int rows = 30;                   // top-level rows 1..rows of both trees
  std::set<int> selected;          // "Row_Selected"
  bool sorted = false;             // both trees sorted by column 1, descending
  bool holiday = false;            // column 3 of the tree is a holiday column
  bool grid = false;               // the tree's horizontal grid
  int maxrows = 0;                 // the tree's "Control_MaxRows"
  int yoffset = 0;                 // the tree's "Control_YOffset" at the start (0: none)
  bool editor = false;             // column 2 of the tree edits in a line edit (23)
  bool popup = false;              // column 2 of the tree edits in a pop-up window (2)
  int mark = 0;                    // a row whose cells have the background MARK
  int flags = 0;                   // the trees' "Control_Flags"
  std::map<int, int> children;     // row -> children (row * 10 + 1, ...), shown expanded
  std::vector<std::string> steps;  // one step a tick (methods on the window holder)
  int width = 440, height = 360;   // the main window
};

// ---------------------------------------------------------------- program text

std::string N(const std::string& holder, const std::string& type, long n) {
  return "(CONSTANT_COLUMN_NATURAL " + holder + " " + type + " " + std::to_string(n) + ")";
}
std::string S(const std::string& holder, const std::string& text) {
  return "(CONSTANT_COLUMN_STRING " + holder + " string \"" + text + "\")";
}
std::string True(const std::string& holder) { return "(CONSTANT_COLUMN_BOOL_TRUE " + holder + " bool)"; }

// The value of `self` (a column on `on`) picks a case; none matches: other.
std::string Cases(const std::string& on, const std::string& self, const std::string& selfholder,
                  const std::vector<std::pair<long, std::string>>& cases, const std::string& other) {
  std::string column = other;
  for (auto at = cases.rbegin(); at != cases.rend(); ++at)
    column = "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool " + self + " " + N(on, selfholder, at->first) + ") " +
             at->second + " " + column + ")";
  return column;
}

// Cases on the control of a (control, natural) key and then on its natural.
std::string AtCases(const std::string& type, const std::map<std::pair<int, int>, std::string>& cases) {
  std::map<int, std::vector<std::pair<long, std::string>>> byControl;
  for (const auto& [at, value] : cases) byControl[at.first].push_back({at.second, value});
  std::vector<std::pair<long, std::string>> outer;
  const std::string none = "(NULL_COLUMN control_natural " + type + ")";
  for (const auto& [control, inner] : byControl)
    outer.push_back(
        {control, Cases("control_natural", "(KEY_COLUMN_RIGHT control_natural)", "natural", inner, none)});
  return Cases("control_natural", "(KEY_COLUMN_LEFT control_natural)", "control", outer, none);
}

// The nodes every scene adds: the window's and the file writer's
// (windownodes.h), the built-ins the steps call, the round counter, the
// number conversions between naturals of different holders.
const char NODES[] = R"(control_row_natural: BUILD_HOLDER control_row natural
row_row_natural: BUILD_HOLDER row_row natural
postpone: SYSTEM_METHOD control_string "Control::Postpone"
controlgoto: SYSTEM_METHOD control_row_natural "Control::GoTo"
controledit: SYSTEM_METHOD control_natural "Control::Edit"
modelgoto: SYSTEM_METHOD row_row_natural "Model::GoTo"
put: SYSTEM_METHOD string "Toolkit::PutToClipboard"
round: FREE_COLUMN (NULL_COLUMN global natural) "Round"
yoffset: FREE_COLUMN (NULL_COLUMN control natural) "YOffset"
rownumber: SYSTEM_COLUMN_CONST row number "Number::FromNatural"
naturalnumber: SYSTEM_COLUMN_CONST natural number "Number::FromNatural"
numbervariant: SYSTEM_COLUMN_CONST number variant "Number::ToNatural"
numberrow: SYSTEM_COLUMN_CONST number row "Number::ToNatural"
)";

// ---------------------------------------------------------------- steps

// Methods of the window holder.
std::string Grab(const std::string& png) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) " + S("window", png) +
         ") grab)";
}
std::string GrabWindow(int window, const std::string& png) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN window_string " + N("window", "window", window) + " " +
         S("window", png) + ") grab)";
}
std::string GoTo(int control, int row, int column) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN control_row_natural (SELECT_COLUMN control_row " +
         N("window", "control", control) + " " + N("window", "row", row) + ") " +
         N("window", "natural", column) + ") controlgoto)";
}
std::string Edit(int control, int column) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN control_natural " + N("window", "control", control) + " " +
         N("window", "natural", column) + ") controledit)";
}
std::string Put(const std::string& text) { return "(DEREFERENCE_METHOD " + S("window", text) + " put)"; }
std::string Post(int control, const std::string& key) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN control_string " + N("window", "control", control) + " " +
         S("window", key) + ") postpone)";
}
std::string SetYOffset(int control, int value) {
  return "(ASSIGN_METHOD " + N("window", "control", control) + " yoffset " + N("window", "natural", value) +
         ")";
}
// Row `row`'s own method: it writes "goto <child>" and goes to its child
// in column 1 through "Model::GoTo".
std::string RowGoesToChild(int row, int child) {
  const std::string method =
      "(SEQUENCE_METHOD [" + WriteOut("row", "goto " + std::to_string(child) + "\\n") +
      " (DEREFERENCE_METHOD (SELECT_COLUMN row_row_natural (SELECT_COLUMN row_row (SELF_COLUMN row) " +
      N("row", "row", child) + ") " + N("row", "natural", 1) + ") modelgoto)])";
  return "(DEREFERENCE_METHOD " + N("window", "row", row) + " " + method + ")";
}
// Nothing this tick.
const std::string WAIT = "(NULL_METHOD window)";

// ---------------------------------------------------------------- the program

std::string Program(const Scene& scene) {
  const std::string main =
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (ASSIGN_METHOD (SINGLETON_COLUMN "
      "global global) round " +
      N("global", "natural", 1) + ")" +
      (scene.yoffset ? " (ASSIGN_METHOD " + N("global", "control", TREE) + " yoffset " +
                           N("global", "natural", scene.yoffset) + ")"
                     : std::string()) +
      " (DEREFERENCE_METHOD " + N("global", "window", MAINWINDOW) + " open)])";
  // The file writer's holders come with the recording methods, before the
  // control names.
  std::string nodes = WindowNodes(scene.width, scene.height);
  ReplaceOnce(nodes, "number: NUMBER_HOLDER\nstring_string: BUILD_HOLDER string string\n", "");
  std::string text = ControlProgram_Source(nodes + NODES, main);
  ReplaceOnce(text, "row: FREE_HOLDER \"Row\"", "row: NATURAL_HOLDER");
  ReplaceOnce(text, "variant: FREE_HOLDER \"Variant\"", "variant: NATURAL_HOLDER");
  ReplaceOnce(text, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  ControlProgram_Record(text, "out.txt");

  // The windows: the main one (flags 1) holds the splitter; the pop-up
  // editor window (a child main window, flags 3) a line edit.
  const std::string self = "(SELF_COLUMN window)";
  Rebind(
      text, "Window_Flags",
      Cases("window", self, "window", {{POPUPWINDOW, N("window", "natural", 3)}}, N("window", "natural", 1)));
  Rebind(text, "Window_IdleSteps",
         Cases("window", self, "window", {{MAINWINDOW, N("window", "natural", 1)}},
               "(NULL_COLUMN window natural)"));
  Rebind(text, "Window_Content",
         Cases("window", self, "window",
               {{MAINWINDOW, N("window", "control", SPLITTER)},
                {POPUPWINDOW, N("window", "control", POPUPEDIT)}},
               "(NULL_COLUMN window control)"));

  // The main window's ticks: step k runs at round k and moves the round on;
  // after the last step the window asks to close, which ends the run.
  const std::string roundnow = "(DEREFERENCE_COLUMN (SINGLETON_COLUMN window global) round)";
  std::string dispatch = "(DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) " +
                         S("window", "CLOSE") + ") wclose)";
  for (size_t k = scene.steps.size(); k >= 1; --k)
    dispatch = "(CONDITIONAL_METHOD (EQUAL_COLUMN bool " + roundnow + " " + N("window", "natural", long(k)) +
               ") (SEQUENCE_METHOD [(ASSIGN_METHOD (SINGLETON_COLUMN window global) round " +
               N("window", "natural", long(k + 1)) + ") " + scene.steps[k - 1] + "]) " + dispatch + ")";
  text +=
      "tick: DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (CONDITIONAL_METHOD (EQUAL_COLUMN bool " +
      self + " " + N("window", "window", MAINWINDOW) + ") " + dispatch + " (NULL_METHOD window))\n";
  text += "closed: DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_string) (SEQUENCE_METHOD [gstop leave])\n";
  RebindLast(text, "Window_Idle", "tick");
  RebindLast(text, "Window_CloseRequested", "closed");

  // The controls.
  const std::string control = "(SELF_COLUMN control)";
  Rebind(text, "Control_Type",
         Cases("control", control, "control",
               {{SPLITTER, N("control", "natural", 1)},
                {TREE, N("control", "natural", 9)},
                {SLAVE, N("control", "natural", 9)},
                {EDITOR, N("control", "natural", 23)},
                {POPUPEDIT, N("control", "natural", 23)}},
               "(NULL_COLUMN control natural)"));
  const std::string rows = N("control", "natural", scene.rows);
  Rebind(text, "Control_Count",
         Cases("control", control, "control",
               {{SPLITTER, N("control", "natural", 2)}, {TREE, rows}, {SLAVE, rows}},
               "(NULL_COLUMN control natural)"));
  Rebind(text, "Control_Count2",
         Cases("control", control, "control",
               {{TREE, N("control", "natural", 3)}, {SLAVE, N("control", "natural", 2)}},
               "(NULL_COLUMN control natural)"));
  std::map<std::pair<int, int>, std::string> contentat = {
      {{SPLITTER, 1}, N("control_natural", "control", TREE)},
      {{SPLITTER, 2}, N("control_natural", "control", SLAVE)}};
  if (scene.editor) contentat[{TREE, 2}] = N("control_natural", "control", EDITOR);
  Rebind(text, "Control_ContentAt", AtCases("control", contentat));
  if (scene.popup)
    Rebind(text, "Control_PopUpEditorAt",
           AtCases("window", {{{TREE, 2}, N("control_natural", "window", POPUPWINDOW)}}));
  if (scene.editor || scene.popup)
    Rebind(text, "Control_CanEditAt", AtCases("bool", {{{TREE, 2}, True("control_natural")}}));
  // Row n of either tree is the row record n.
  const std::string rowat =
      "(DEREFERENCE_COLUMN (DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT control_natural) naturalnumber) numberrow)";
  RebindLast(text, "Control_RowAt",
             Cases("control_natural", "(KEY_COLUMN_LEFT control_natural)", "control",
                   {{TREE, rowat}, {SLAVE, rowat}}, "(NULL_COLUMN control_natural row)"));
  Rebind(text, "Control_Master",
         Cases("control", control, "control", {{SLAVE, N("control", "control", TREE)}},
               "(NULL_COLUMN control control)"));
  Rebind(text, "Control_Enabled", True("control"));
  Rebind(text, "Control_Selectable", True("control"));
  Rebind(text, "Control_XWeight", N("control", "natural", 1));
  Rebind(text, "Control_YWeight", N("control", "natural", 1));
  Rebind(text, "Control_SizeHintAt", "(CONSTANT_COLUMN_NATURAL control_natural natural 60)");
  if (scene.sorted) {
    Rebind(text, "Control_CustomTab", True("control"));
    Rebind(text, "Control_Active", N("control", "natural", 1000001));
  }
  if (scene.holiday)
    Rebind(text, "Control_IsHolidayAt", AtCases("bool", {{{TREE, 3}, True("control_natural")}}));
  if (scene.grid)
    Rebind(text, "Control_ShowHorizontalGrid",
           Cases("control", control, "control", {{TREE, True("control")}}, "(NULL_COLUMN control bool)"));
  if (scene.maxrows)
    Rebind(text, "Control_MaxRows",
           Cases("control", control, "control", {{TREE, N("control", "natural", scene.maxrows)}},
                 "(NULL_COLUMN control natural)"));
  RebindLast(text, "Control_YOffset", "yoffset");
  if (scene.flags)
    Rebind(
        text, "Control_Flags",
        Cases("control", control, "control",
              {{TREE, N("control", "natural", scene.flags)}, {SLAVE, N("control", "natural", scene.flags)}},
              "(NULL_COLUMN control natural)"));

  // The rows: row n shows n in every column (its sort value too); the
  // marked row's cells have a background; a row with children shows them
  // expanded.
  const std::string cellrow =
      "(DEREFERENCE_COLUMN (KEY_COLUMN_LEFT row_natural_natural) (KEY_COLUMN_LEFT row_natural))";
  const std::string number =
      "(DEREFERENCE_COLUMN (DEREFERENCE_COLUMN " + cellrow + " rownumber) numbervariant)";
  const std::string code = "(KEY_COLUMN_RIGHT row_natural_natural)";
  std::string background = "(NULL_COLUMN row_natural_natural variant)";
  if (scene.mark)
    background = "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool " + cellrow + " " +
                 N("row_natural_natural", "row", scene.mark) + ") " +
                 N("row_natural_natural", "variant", MARK) + " " + background + ")";
  RebindLast(text, "Row_ValueAtFor",
             Cases("row_natural_natural", code, "natural", {{1, number}, {2, number}, {9, background}},
                   "(NULL_COLUMN row_natural_natural variant)"));
  Rebind(text, "Variant_Type",
         Cases("variant", "(SELF_COLUMN variant)", "variant", {{MARK, N("variant", "natural", 10)}},
               N("variant", "natural", 2)));
  Rebind(text, "Variant_Natural", "(SELF_COLUMN variant)");
  std::vector<std::pair<long, std::string>> selected;
  for (int r : scene.selected) selected.push_back({r, True("row")});
  Rebind(text, "Row_Selected", Cases("row", "(SELF_COLUMN row)", "row", selected, "(NULL_COLUMN row bool)"));
  if (!scene.children.empty()) {
    std::vector<std::pair<long, std::string>> counts, expanded, childat;
    for (const auto& [row, n] : scene.children) {
      counts.push_back({row, N("row", "natural", n)});
      expanded.push_back({row, True("row")});
      std::string list;
      for (int c = 1; c <= n; ++c) list += " " + N("row_natural", "row", row * 10 + c);
      childat.push_back({row, "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT row_natural) [" + list + "])"});
    }
    Rebind(text, "Row_ChildrenCount",
           Cases("row", "(SELF_COLUMN row)", "row", counts, "(NULL_COLUMN row natural)"));
    Rebind(text, "Row_Expanded",
           Cases("row", "(SELF_COLUMN row)", "row", expanded, "(NULL_COLUMN row bool)"));
    Rebind(text, "Row_ChildAt",
           Cases("row_natural", "(KEY_COLUMN_LEFT row_natural)", "row", childat,
                 "(NULL_COLUMN row_natural row)"));
  }
  return text;
}

// ---------------------------------------------------------------- the test

class ListViewVylTest : public TempDirTest {
 protected:
  // Runs the scene's program to its end: a clean exit, no fatal report and
  // no built-in that fell back to the dummy.
  VylRun Run(const Scene& scene, const std::string& name = "run") {
    VylRun run;
    folder = TempDirTest::PathOf(name);
    mkdir(folder.c_str(), 0700);
    const testing::AssertionResult written = WriteProgram(PathOf("DEFAULT.tier"), Program(scene));
    if (!written) {
      ADD_FAILURE() << written.message();
      return run;
    }
    run = RunVylOffscreen(folder);
    EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
    EXPECT_EQ(run.errorslog, "");
    EXPECT_THAT(run.warningslog, Not(HasSubstr("Executing dummy action"))) << run.warningslog;
    return run;
  }
  // Runs a script of Python's imaging library in the test's directory; its
  // output's lines "name value ..." by name.
  std::map<std::string, std::string> Python(const std::string& script,
                                            const std::vector<std::string>& arguments = {}) {
    WriteFileText(PathOf("check.py"), script);
    std::string command = "cd '" + folder + "' && /usr/bin/python3 check.py";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    FILE* python = popen((command + " 2>&1").c_str(), "r");
    std::map<std::string, std::string> said;
    if (!python) {
      ADD_FAILURE() << "python3 does not start";
      return said;
    }
    std::string all;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, python)) all += buffer;
    EXPECT_EQ(pclose(python), 0) << all;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      said[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return said;
  }
  // A file of the last run's folder.
  std::string PathOf(const std::string& name) const { return folder + "/" + name; }

  std::string folder;  // the last run's
};

// The marked row's band in a picture of the tree (the left 180 pixels: three
// columns of 60): its first and last line in column 3, and for each column's middle
// whether it shows the mark ("o"), white ("w", an editor) or something else
// ("-"), and the same for column 1 of the first row; "none" without a band.
const char BAND[] = R"(from PIL import Image
import sys
def band(name):
    im = Image.open(name).convert("RGB")
    px = im.load()
    mark = (255, 128, 0)
    ys = [y for y in range(im.size[1]) if px[150, y] == mark]
    if not ys:
        return "none"
    middle = (ys[0] + ys[-1]) // 2
    marks = "".join("o" if px[x, middle] == mark else "w" if px[x, middle] == (255, 255, 255) else "-"
                    for x in (52, 110, 170))
    first = "w" if px[52, 27] == (255, 255, 255) else "-"
    return "%d %d %s %s" % (ys[0], ys[-1], marks, first)
for name in sys.argv[1:]:
    print(name, band(name))
)";

// "Control::GoTo" makes a far row current and scrolls it into view, with no
// report of the current cell back to the program; "Control::Edit" then opens
// the column's editor in that cell, and a paste posted to the editor reaches
// the program as the editor's text. With "Control_PopUpEditorAt" bound too,
// the pop-up window is the editor: the line edit of "Control_ContentAt" is
// never made, and the paste reaches the window's own line edit.
TEST_F(ListViewVylTest, GoToAFarRowThenEditItsCell) {
  for (const bool popup : {false, true}) {
    SCOPED_TRACE(popup ? "pop-up editor window" : "editor control");
    Scene scene;
    scene.rows = 60;
    scene.mark = 45;
    scene.editor = true;
    scene.popup = popup;
    const int editor = popup ? POPUPEDIT : EDITOR;
    scene.steps = {WAIT,
                   Grab("before.png"),
                   GoTo(TREE, 45, 2),
                   WAIT,
                   Grab("goto.png") + " " + Edit(TREE, 2),
                   WAIT,
                   Grab("edit.png") + " " + Put("pasted") + " " + Post(editor, "Paste"),
                   GrabWindow(POPUPWINDOW, "popup.png"),
                   WAIT};
    Run(scene, popup ? "popup" : "control");
    const std::map<std::string, std::string> bands = Python(BAND, {"before.png", "goto.png", "edit.png"});
    const std::string out = ReadFileText(PathOf("out.txt"));
    EXPECT_THAT(out, HasSubstr("ChangeText ((" + std::to_string(editor) + ",1),pasted)\n"));
    EXPECT_THAT(out, Not(HasSubstr("MakeCurrent ((9,45)")));
    if (popup) EXPECT_THAT(out, Not(HasSubstr("(23,")));
    // Row 45 is out of sight at first; after the go-to it shows whole at
    // the bottom of the tree (its columns 1 and 3 marked, the current
    // cell in its own colour); the editor covers column 2 in white, the
    // pop-up window leaves the tree's cell as it was.
    EXPECT_EQ(bands.at("before.png"), "none");
    const std::string edited = popup ? "o[o-]o" : "owo";
    EXPECT_THAT(bands.at("goto.png"), testing::MatchesRegex("[0-9]+ [0-9]+ o-o .")) << folder;
    EXPECT_THAT(bands.at("edit.png"), testing::MatchesRegex("[0-9]+ [0-9]+ " + edited + " .")) << folder;
    int top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(bands.at("goto.png").c_str(), "%d %d", &top, &bottom), 2);
    EXPECT_GE(bottom - top + 1, 14) << "the whole row";
    EXPECT_LT(bottom, scene.height) << folder;
    // The pop-up window opened: a picture of it exists only then.
    EXPECT_EQ(FileExists(PathOf("popup.png")), popup);
  }
}

// A method of row 3 goes to its second child (row 32, marked) through
// "Model::GoTo": the current cell moves from the first row's column 1 (its
// own colour) to the child's, which the program is not told of.
TEST_F(ListViewVylTest, ARowMethodGoesToAChild) {
  Scene scene;
  scene.rows = 12;
  scene.mark = 32;
  scene.children = {{3, 3}};
  scene.steps = {WAIT, Grab("before.png"), RowGoesToChild(3, 32), WAIT, Grab("goto.png")};
  Run(scene);
  const std::map<std::string, std::string> bands = Python(BAND, {"before.png", "goto.png"});
  // Rows 1, 2, 3, 31, 32: the child is the fifth row shown.
  int top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(bands.at("before.png").c_str(), "%d %d", &top, &bottom), 2) << folder;
  EXPECT_THAT(bands.at("before.png"), testing::EndsWith(" ooo -")) << folder;
  EXPECT_EQ(bands.at("goto.png"), std::to_string(top) + " " + std::to_string(bottom) + " -oo w") << folder;
  EXPECT_EQ(top, 19 + 4 * (bottom - top + 1)) << folder;
  const std::string out = ReadFileText(PathOf("out.txt"));
  EXPECT_THAT(out, HasSubstr("goto 32\n"));
  EXPECT_THAT(out, Not(HasSubstr("MakeCurrent ((9,5)")));
}

// The program's "Control_YOffset" (pixels) places the rows once, when the
// tree first shows: 90 pixels of 18-pixel rows put row 6 (marked) at the
// top. A later change of the column leaves the rows where they are, and
// neither is reported back as the user's scrolling.
TEST_F(ListViewVylTest, ALaterYOffsetLeavesTheRowsInPlace) {
  Scene scene;
  scene.rows = 60;
  scene.mark = 6;
  scene.yoffset = 90;
  scene.steps = {WAIT, Grab("first.png"), SetYOffset(TREE, 300), WAIT, WAIT, Grab("later.png")};
  Run(scene);
  const std::map<std::string, std::string> bands =
      Python(std::string(BAND) + R"(a = Image.open("first.png").convert("RGB")
b = Image.open("later.png").convert("RGB")
print("same", a.tobytes() == b.tobytes())
)",
             {"first.png", "later.png"});
  EXPECT_THAT(bands.at("first.png"), testing::StartsWith("19 36 ooo")) << folder;
  EXPECT_EQ(bands.at("same"), "True") << folder;
  EXPECT_THAT(ReadFileText(PathOf("out.txt")), Not(HasSubstr("YOffsetChanged")));
}

// What a picture of the two trees shows down one pixel column: for each
// line "s" the selection's highlight, "h" the holiday colour, "w" white,
// "m" the mark and "-" anything else (grid lines, header, frame); in the
// tree's columns 1 and 3 and in the slave's column 1.
const char COLUMNS[] = R"(from PIL import Image
import sys
im = Image.open(sys.argv[1]).convert("RGB")
px = im.load()
def kind(c):
    if c == (255, 128, 0): return "m"
    if c == (247, 247, 247): return "h"
    if c == (255, 255, 255): return "w"
    if c[2] > c[0] + 60: return "s"
    return "-"
for name, x in (("tree1", 52), ("tree3", 170), ("slave1", 274)):
    print(name, "".join(kind(px[x, y]) for y in range(im.size[1])))
)";

// The lines a column of the picture should show from the first row's top
// on: rows of `pitch` lines each ending in a grid line when grid is set,
// `body` inside the rows (`selected` inside those at the given positions,
// 0-based) and `below` under the last of `rows`, down to the frame's line
// `end`; the 2-pixel line of a limit cuts the row after `limit` rows.
std::string Expected(int top, int pitch, int end, int rows, const std::set<int>& selected, char body,
                     char below, bool grid, int limit) {
  std::string lines;
  for (int y = top; y < end; ++y) {
    const int row = (y - top) / pitch, offset = (y - top) % pitch;
    if (grid && offset == pitch - 1)
      lines += '-';
    else if (limit && y == top + limit * pitch)
      lines += '-';
    else if (row >= rows)
      lines += below;
    else
      lines += selected.count(row) ? 's' : body;
  }
  return lines;
}

// Two trees of 12 rows, the slave following its master, in the model's
// order and sorted by column 1 descending (rows 12 to 1): the program's
// "Row_Selected" rows show highlighted at the second and fifth place in
// both. In the tree, the horizontal grid closes every row and goes on
// below the last one; the holiday column 3 is (247, 247, 247) in its cells
// and below the rows; a 2-pixel line cuts the rows after the row limit of
// 8. The slave has no grid, no holiday column and no limit.
TEST_F(ListViewVylTest, SelectedRowsHolidayColumnGridAndRowLimit) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "in the model's order");
    Scene scene;
    scene.rows = 12;
    scene.sorted = sorted;
    scene.selected = sorted ? std::set<int>{11, 8} : std::set<int>{2, 5};
    scene.holiday = scene.grid = true;
    scene.maxrows = 8;
    scene.flags = 0x2000;  // no alternating rows
    scene.steps = {WAIT, WAIT, Grab("shown.png")};
    Run(scene, sorted ? "sorted" : "unsorted");
    std::map<std::string, std::string> columns = Python(COLUMNS, {"shown.png"});
    const std::string& tree1 = columns["tree1"];
    const std::string& tree3 = columns["tree3"];
    const std::string& slave1 = columns["slave1"];
    ASSERT_EQ(tree1.size(), size_t(scene.height)) << folder;
    ASSERT_EQ(slave1.size(), size_t(scene.height)) << folder;
    // The first row's top and the rows' pitch (the text's height and the
    // grid line), from the holiday column below the header.
    const int top = int(tree3.find('h', 10));
    const int pitch = int(tree3.find('-', size_t(top))) - top + 1;
    ASSERT_GT(top, 10) << folder;
    ASSERT_GT(pitch, 12) << folder;
    const int end = scene.height - 1;  // the frame
    const std::set<int> shown = {1, 4};
    EXPECT_EQ(tree3.substr(size_t(top), size_t(end - top)),
              Expected(top, pitch, end, scene.rows, shown, 'h', 'h', true, scene.maxrows))
        << folder;
    // Column 1 from the second row on (the first shows the current cell).
    EXPECT_EQ(
        tree1.substr(size_t(top + pitch), size_t(end - top - pitch)),
        Expected(top, pitch, end, scene.rows, shown, 'w', 'w', true, scene.maxrows).substr(size_t(pitch)))
        << folder;
    // The slave's rows are as high as the master's, without a grid line.
    EXPECT_EQ(slave1.substr(size_t(top), size_t(end - top)),
              Expected(top, pitch, end, scene.rows, shown, 'w', 'w', false, 0))
        << folder;
  }
}

}  // namespace
