// The combo box on the real vyl, on the offscreen platform: a window holds
// one combo box (control 13, its own kind) whose style text is "color: red;
// background: yellow;"; the program's idle tick grabs the window to a PNG
// and closes it. Python's imaging library finds the yellow edit field with
// red text in the picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "windownodes.h"

namespace {

// The window holds control 13 alone: three items "Crimson", the first
// current, in the program's colours.
std::string Program() {
  std::string text = WindowGrabProgram(240, 60, 13, "combo.png");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  Rebind(text, "Control_Count", "(CONSTANT_COLUMN_NATURAL control natural 3)");
  Rebind(text, "Control_Active", "(CONSTANT_COLUMN_NATURAL control natural 1)");
  Rebind(text, "Control_LabelAt", "(CONSTANT_COLUMN_STRING control_natural string \"Crimson\")");
  Rebind(text, "Control_Style",
         "(CONSTANT_COLUMN_STRING control string \"color: red; background: yellow;\")");
  return text;
}

class ComboVylTest : public TempDirTest {};

TEST_F(ComboVylTest, RedOnYellowInTheWindowsPicture) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program()));
  VylRun run = RunVylOffscreen(Dir());
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  EXPECT_EQ(run.warningslog.find("Executing dummy action"), std::string::npos) << run.warningslog;
  // The picture as Python's imaging library reads it: the bounding box of
  // the yellow pixels, and how many red pixels lie inside it.
  WriteFileText(PathOf("check.py"), R"(from PIL import Image
im = Image.open("combo.png").convert("RGB")
w, h = im.size
px = im.load()
yellow = [(x, y) for y in range(h) for x in range(w) if px[x, y] == (255, 255, 0)]
xs = [x for x, _ in yellow]
ys = [y for _, y in yellow]
box = (min(xs), min(ys), max(xs), max(ys)) if yellow else (0, 0, -1, -1)
red = sum(1 for y in range(box[1], box[3] + 1) for x in range(box[0], box[2] + 1)
          if px[x, y][0] > 180 and px[x, y][1] < 90 and px[x, y][2] < 90)
print(w, h, len(yellow), box[2] - box[0] + 1, box[3] - box[1] + 1, red)
)");
  const std::string command = "cd '" + Dir() + "' && /usr/bin/python3 check.py";
  FILE* python = popen(command.c_str(), "r");
  ASSERT_NE(python, nullptr);
  int w = 0, h = 0, yellow = 0, boxw = 0, boxh = 0, red = 0;
  const int read = fscanf(python, "%d %d %d %d %d %d", &w, &h, &yellow, &boxw, &boxh, &red);
  ASSERT_EQ(pclose(python), 0);
  ASSERT_EQ(read, 6);
  EXPECT_EQ(w, 240);
  EXPECT_GE(h, 60);
  // A yellow field most of the box's width, a line of text high, with the
  // red letters of "Crimson" on it.
  EXPECT_GT(boxw, 100);
  EXPECT_GT(boxh, 10);
  EXPECT_GT(yellow, boxw * boxh / 2);
  EXPECT_GT(red, 20);
}

}  // namespace
