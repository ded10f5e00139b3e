// The screen built-ins on the real vyl: a program's "main" writes palette
// colours, style metrics, an elided text and a text width, one a line, and
// exits. On the
// offscreen platform they are the desktop's, as this process measures them
// with an application object of its own; windowless ("BLIND") they are the
// fixed answers. A natural 0 is no value: its line stays empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <string>

#include "platform/mainapp.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// In these nodes, palette, metric and textwidth each turn a natural into decimal text and write it
// to out.txt. Elide writes its string as it is, and newline ends each line, so each call in main
// yields one line.
const char NODES[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
string_natural: BUILD_HOLDER string natural
name: CONSTANT_COLUMN_STRING global string "out.txt"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string name (CONSTANT_COLUMN_STRING global string "\n")) write
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "out.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
palette: DEREFERENCE_METHOD (SYSTEM_COLUMN natural natural "Screen::PaletteColor") decimal
metric: DEREFERENCE_METHOD (SYSTEM_COLUMN natural natural "Screen::PixelMetric") decimal
textwidth: DEREFERENCE_METHOD (SYSTEM_COLUMN string_string natural "Toolkit::ScreenTextWidth") decimal
elide: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_natural string "out.txt") (SYSTEM_COLUMN string_natural string "Screen::ElideText")) write
)";

std::string Main() {
  std::string main = "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create)";
  auto line = [&](const std::string& call) { main += " " + call + " newline"; };
  // The expected lines are the table's grid line colour, the active window colour, the inactive
  // tool-tip base and text, and empty lines for codes 0 and 22.
  for (int code : {1001, 11, 19, 20, 0, 22})
    line("(DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global natural " + std::to_string(code) +
         ") palette)");
  for (int code : {1, 2, 3})
    line("(DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global natural " + std::to_string(code) + ") metric)");
  // The empty description before the NUL means the base font elides 200 x's to 60 pixels.
  line("(DEREFERENCE_METHOD (SELECT_COLUMN string_natural (CONSTANT_COLUMN_STRING global string \"\\0" +
       std::string(200, 'x') + "\") (CONSTANT_COLUMN_NATURAL global natural 60)) elide)");
  line(
      "(DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING global string \"SS12B\") "
      "(CONSTANT_COLUMN_STRING global string \"Hello\")) textwidth)");
  // The final exit is what makes vyl finish with exit code 0 after writing all the lines.
  return main + " exit])";
}

class ScreenVylTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, NODES, Main())));
  }
};

// A line of the program's: the decimal text, nothing for 0.
std::string Line(uint32_t n) { return (n ? std::to_string(n) : "") + "\n"; }

std::string Rgb(QPalette::ColorGroup group, QPalette::ColorRole role) {
  // The colour's alpha is masked off, matching the 24-bit numbers the program writes.
  return Line(QApplication::palette().color(group, role).rgb() & 0xFFFFFF);
}

TEST_F(ScreenVylTest, OnTheOffscreenPlatformTheDesktopAnswers) {
  GuiApp_Environment();
  // The same application object as vyl's, on the same platform.
  static int argc = 1;
  static char name[] = "vyl";
  static char* argv[] = {name, nullptr};
  // Qt requires argc and argv to outlive the application object, hence the statics. With this
  // object in place, the style, palette and fonts measured below are the ones vyl gets.
  Main_Application application(argc, argv);
  QStyle* style = QApplication::style();
  QStyleOption option;
  option.palette = QApplication::palette();
  std::string expected =
      Line(uint32_t(style->styleHint(QStyle::SH_Table_GridLineColor, &option)) & 0xFFFFFF) +
      Rgb(QPalette::Active, QPalette::Window) + Rgb(QPalette::Inactive, QPalette::ToolTipBase) +
      Rgb(QPalette::Inactive, QPalette::ToolTipText) + Line(0) + Line(0) +
      Line(style->pixelMetric(QStyle::PM_DefaultFrameWidth)) +
      Line(style->pixelMetric(QStyle::PM_ScrollBarExtent)) +
      Line(style->pixelMetric(QStyle::PM_FocusFrameHMargin));
  QString elided =
      QFontMetrics(QApplication::font("QAbstractItemView")).elidedText(QString(200, 'x'), Qt::ElideRight, 60);
  ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
  expected += elided.toStdString() + "\n";
  // This builds the font that "SS12B" translates to: the base font with a sans-serif hint, 12
  // points and bold.
  QFont font = QApplication::font("QAbstractItemView");
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(12);
  font.setWeight(QFont::Bold);
  QFontMetrics metrics(font);
  // This uses the same rule as ScreenTextWidth: the larger of the advance and the bounding width,
  // plus 1.
  expected += Line(std::max(metrics.horizontalAdvance("Hello"), metrics.boundingRect("Hello").width()) + 1);

  VylRun run = RunVyl(Dir(), {"-current", "0"});
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), expected);
  EXPECT_EQ(run.warningslog.find("dummy"), std::string::npos) << run.warningslog;
}

TEST_F(ScreenVylTest, WindowlessTheAnswersAreFixed) {
  // Windowless, three palette codes give fixed colours. The other palette lines, all three metrics
  // and the elided text come back empty, and the width of "Hello" is a fixed 5.
  EXPECT_EQ(RunBlind(Dir(), "out.txt"), "14606046\n12566463\n16777151\n\n\n\n\n\n\n\n5\n");
}

}  // namespace
