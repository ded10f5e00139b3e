// The calendar on the real vyl, offscreen: a window whose content is a
// muted calendar (control 12) with a range in March 2024 and one day
// coloured red by the program grabs itself to a PNG and closes. Read with
// Pillow, the picture has the red day and none of the highlight a range
// gets on a calendar that is not muted.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "outwriter.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "windownodes.h"

namespace {

// Days since 1970-01-01: 2024-03-05 to 2024-03-07, the middle one red.
constexpr int FROM = 19787;
constexpr int RED = 19788;
constexpr int TO = 19789;

std::string Program() {
  std::string text = WindowGrabProgram(400, 300, 12, "grab.png");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  Rebind(text, "Control_Flags", "(CONSTANT_COLUMN_NATURAL control natural 262145)");
  Rebind(text, "Control_XMinSize", "(CONSTANT_COLUMN_NATURAL control natural " + std::to_string(FROM) + ")");
  Rebind(text, "Control_YMinSize", "(CONSTANT_COLUMN_NATURAL control natural " + std::to_string(TO) + ")");
  Rebind(text, "Control_SizeHintAt",
         "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool (KEY_COLUMN_RIGHT control_natural) (CONSTANT_COLUMN_NATURAL "
         "control_natural natural " +
             std::to_string(RED) +
             ")) (CONSTANT_COLUMN_NATURAL control_natural natural 16711680) (NULL_COLUMN control_natural "
             "natural))");
  return text;
}

class CalendarVylTest : public TempDirTest {};

TEST_F(CalendarVylTest, AMutedCalendarShowsTheProgramsColours) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program()));
  VylOptions o;
  o.directory = Dir();
  o.args = {"-current", "0"};
  const std::string runtime = Dir() + "/runtime";
  mkdir(runtime.c_str(), 0700);
  o.env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime, "TZ=UTC"};
  VylRun run = RunVyl(o);
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  EXPECT_EQ(run.warningslog.find("Executing dummy action"), std::string::npos) << run.warningslog;

  // Pillow counts the pure red pixels, and the highlight's blue outside
  // the navigation bar (the rows more than half blue).
  {
    FILE* script = fopen(PathOf("count.py").c_str(), "w");
    ASSERT_NE(script, nullptr);
    fputs(
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.open(sys.argv[1]).convert('RGB')\n"
        "w, h = image.size\n"
        "pixels = list(image.getdata())\n"
        "red = sum(1 for p in pixels if p == (255, 0, 0))\n"
        "blue = 0\n"
        "for y in range(h):\n"
        "    row = sum(1 for (r, g, b) in pixels[y * w:(y + 1) * w] if b > 150 and r < 100 and g < 170)\n"
        "    if row < w // 2:\n"
        "        blue += row\n"
        "print(w, h, red, blue)\n",
        script);
    fclose(script);
  }
  const std::string command = "/usr/bin/python3 " + PathOf("count.py") + " " + PathOf("grab.png");
  FILE* python = popen(command.c_str(), "r");
  ASSERT_NE(python, nullptr);
  int w = 0, h = 0, red = 0, blue = 0;
  const int read = fscanf(python, "%d %d %d %d", &w, &h, &red, &blue);
  EXPECT_EQ(pclose(python), 0);
  ASSERT_EQ(read, 4) << PathOf("grab.png");
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  // One day's cell: a few hundred pixels, not the whole sheet.
  EXPECT_GT(red, 100) << PathOf("grab.png");
  EXPECT_LT(red, 3000) << PathOf("grab.png");
  EXPECT_EQ(blue, 0) << PathOf("grab.png");
}

}  // namespace
