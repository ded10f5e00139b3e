// A custom-drawn control on the real vyl, on the offscreen platform: the
// window's content is control 31, whose content is a pane tree of the
// program's own constant columns (a red pane holding a table of two blue
// cells 10 pixels apart). The program grabs its window from its first idle
// tick and closes it; the picture shows the panes where they belong.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>

#include "outwriter.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "windownodes.h"

namespace {

// value when the key is record n of holder, else other.
std::string When(const std::string& holder, int n, const std::string& value, const std::string& other) {
  return "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool (SELF_COLUMN " + holder + ") (CONSTANT_COLUMN_NATURAL " +
         holder + " " + holder + " " + std::to_string(n) + ")) " + value + " " + other + ")";
}

std::string Program() {
  std::string text = WindowGrabProgram(300, 200, 31, "grab.png");
  ReplaceOnce(text, "pane: FREE_HOLDER \"Pane\"", "pane: NATURAL_HOLDER");
  ReplaceOnce(text, "rgb: FREE_HOLDER \"RGB\"", "rgb: NATURAL_HOLDER");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  Rebind(text, "Control_XWeight", "(CONSTANT_COLUMN_NATURAL control natural 1)");
  Rebind(text, "Control_YWeight", "(CONSTANT_COLUMN_NATURAL control natural 1)");
  Rebind(text, "Control_Content", "(CONSTANT_COLUMN_NATURAL control pane 1)");
  // Colour 1 red, any other blue.
  Rebind(
      text, "RGB_Red",
      When("rgb", 1, "(CONSTANT_COLUMN_NATURAL rgb natural 100)", "(CONSTANT_COLUMN_NATURAL rgb natural 0)"));
  Rebind(
      text, "RGB_Blue",
      When("rgb", 1, "(CONSTANT_COLUMN_NATURAL rgb natural 0)", "(CONSTANT_COLUMN_NATURAL rgb natural 100)"));
  // Pane 1: red, a table of two 60 x 40 cells 10 apart without lines;
  // its cells are pane 2, blue and empty.
  Rebind(text, "Pane_Background",
         When("pane", 1, "(CONSTANT_COLUMN_NATURAL pane rgb 1)", "(CONSTANT_COLUMN_NATURAL pane rgb 2)"));
  Rebind(text, "Pane_WidgetType",
         When("pane", 1, "(CONSTANT_COLUMN_NATURAL pane natural 3)", "(NULL_COLUMN pane natural)"));
  Rebind(text, "Pane_ColumnCount", "(CONSTANT_COLUMN_NATURAL pane natural 2)");
  Rebind(text, "Pane_RowCount", "(CONSTANT_COLUMN_NATURAL pane natural 1)");
  Rebind(text, "Pane_ColumnSpace", "(CONSTANT_COLUMN_NATURAL pane natural 10)");
  Rebind(text, "Pane_Width", "(CONSTANT_COLUMN_NATURAL pane_index natural 60)");
  Rebind(text, "Pane_Height", "(CONSTANT_COLUMN_NATURAL pane_index natural 40)");
  Rebind(text, "Pane_Cell", "(CONSTANT_COLUMN_NATURAL pane_index2 pane 2)");
  return text;
}

class CustomVylTest : public TempDirTest {};

TEST_F(CustomVylTest, TheControlShowsItsPanes) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program()));
  VylRun run = RunVylOffscreen(Dir());
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  EXPECT_EQ(run.warningslog.find("Executing dummy action"), std::string::npos) << run.warningslog;
  const std::string png = PathOf("grab.png");
  QImage grab(QString::fromStdString(png));
  ASSERT_FALSE(grab.isNull()) << png;
  ASSERT_EQ(grab.size(), QSize(300, 200)) << png;
  // Find the table: the first blue pixel in row order.
  QPoint first(-1, -1);
  for (int y = 0; y < grab.height() && first.x() < 0; ++y)
    for (int x = 0; x < grab.width(); ++x)
      if (grab.pixelColor(x, y) == QColor(0, 0, 255)) {
        first = QPoint(x, y);
        break;
      }
  ASSERT_GE(first.x(), 0) << png;
  // Two blue cells of 60 x 40 with a red gap of 10 between them, the
  // control's face red around them.
  const int x = first.x(), y = first.y();
  EXPECT_EQ(grab.pixelColor(x + 59, y + 39), QColor(0, 0, 255)) << png;
  EXPECT_EQ(grab.pixelColor(x + 60, y + 20), QColor(255, 0, 0)) << png;
  EXPECT_EQ(grab.pixelColor(x + 69, y + 20), QColor(255, 0, 0)) << png;
  EXPECT_EQ(grab.pixelColor(x + 70, y + 20), QColor(0, 0, 255)) << png;
  EXPECT_EQ(grab.pixelColor(x + 129, y + 39), QColor(0, 0, 255)) << png;
  EXPECT_EQ(grab.pixelColor(x + 130, y + 20), QColor(255, 0, 0)) << png;
  EXPECT_EQ(grab.pixelColor(x + 20, y + 40), QColor(255, 0, 0)) << png;
}

}  // namespace
