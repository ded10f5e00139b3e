// The GUI facade on the real vyl, windowless: the "Toolkit::" text metrics
// answer their fixed values on the screen and the printer, and the four
// "Gui::" operations do nothing, without a dummy action.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Writes each metric as a decimal line of "out.txt", then calls the four
// operations and ends the run.
const std::string PROGRAM = [] {
  std::string head =
    WindowlessHead("number: NUMBER_HOLDER\n",
                   "string_string: BUILD_HOLDER string string\n"
                   "string_natural: BUILD_HOLDER string natural\n"
                   "nn: BUILD_HOLDER natural natural\n"
                   "nnnn: BUILD_HOLDER nn nn\n"
                   "nnnnn: BUILD_HOLDER nnnn natural\n"
                   "ns: BUILD_HOLDER nn string\n");
  // Window and control records are naturals here.
  ReplaceOnce(head, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  ReplaceOnce(head, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  return head +
    R"(start: BUILD_HOLDER window nnnnn
tip: BUILD_HOLDER ns control
bind "Application_Idle" (NULL_METHOD app_natural)
name: CONSTANT_COLUMN_STRING global string "out.txt"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "out.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
newline: DEREFERENCE_METHOD (SELECT_COLUMN string_string name (CONSTANT_COLUMN_STRING global string "\n")) write
fontheight: DEREFERENCE_METHOD (SYSTEM_COLUMN string natural "Toolkit::ScreenFontHeight") decimal
fontwidth: DEREFERENCE_METHOD (SYSTEM_COLUMN string natural "Toolkit::ScreenFontWidth") decimal
printerfontheight: DEREFERENCE_METHOD (SYSTEM_COLUMN string natural "Toolkit::PrinterFontHeight") decimal
printerfontwidth: DEREFERENCE_METHOD (SYSTEM_COLUMN string natural "Toolkit::PrinterFontWidth") decimal
textwidth: DEREFERENCE_METHOD (SYSTEM_COLUMN string_string natural "Toolkit::ScreenTextWidth") decimal
printertextwidth: DEREFERENCE_METHOD (SYSTEM_COLUMN string_string natural "Toolkit::PrinterTextWidth") decimal
textheight: DEREFERENCE_METHOD (SYSTEM_COLUMN string_natural natural "Toolkit::ScreenTextHeight") decimal
printertextheight: DEREFERENCE_METHOD (SYSTEM_COLUMN string_natural natural "Toolkit::PrinterTextHeight") decimal
guistart: SYSTEM_METHOD start "Gui::Start"
guistop: SYSTEM_METHOD window "Gui::Stop"
guifocus: SYSTEM_METHOD control "Gui::Focus"
guitooltip: SYSTEM_METHOD tip "Gui::ToolTip"
spec: CONSTANT_COLUMN_STRING global string "SS10B"
abc: SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING global string "") (CONSTANT_COLUMN_STRING global string "abc")
acute: SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING global string "") (CONSTANT_COLUMN_STRING global string "é")
wrapped: SELECT_COLUMN string_natural spec (CONSTANT_COLUMN_NATURAL global natural 100)
one: CONSTANT_COLUMN_NATURAL global natural 1
pair: SELECT_COLUMN nn one one
place: SELECT_COLUMN nnnnn (SELECT_COLUMN nnnn pair pair) one
bind "main" (SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (DEREFERENCE_METHOD spec fontheight) newline (DEREFERENCE_METHOD abc textwidth) newline (DEREFERENCE_METHOD acute textwidth) newline (DEREFERENCE_METHOD wrapped textheight) newline (DEREFERENCE_METHOD spec fontwidth) newline (DEREFERENCE_METHOD spec printerfontheight) newline (DEREFERENCE_METHOD spec printerfontwidth) newline (DEREFERENCE_METHOD abc printertextwidth) newline (DEREFERENCE_METHOD wrapped printertextheight) newline (DEREFERENCE_METHOD (SELECT_COLUMN start (CONSTANT_COLUMN_NATURAL global window 1) place) guistart) (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global window 1) guistop) (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global control 1) guifocus) (DEREFERENCE_METHOD (SELECT_COLUMN tip (SELECT_COLUMN ns pair (CONSTANT_COLUMN_STRING global string "tip")) (CONSTANT_COLUMN_NATURAL global control 1)) guitooltip) (DEREFERENCE_METHOD (SINGLETON_COLUMN string global) exit)])
)";
}();

class GuiVylTest : public TempDirTest {};

TEST_F(GuiVylTest, WindowlessMetricsAndOperations) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), PROGRAM));
  VylRun run = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  EXPECT_EQ(run.errorslog, "");
  // Screen: font height, "abc" and "é" (two bytes) wide, wrapped height;
  // then the font width and the printer's four. A height of 0 is the
  // natural without value: its line stays empty.
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), "1\n3\n2\n\n1\n1\n1\n3\n\n");
  EXPECT_THAT(run.warningslog, Not(HasSubstr("Executing dummy action")));
}

}  // namespace
