// The toolkit's built-ins on the real vyl: windowless, the clipboard is
// empty, not in what's-this mode, and its methods and the beep do nothing
// quietly; on the offscreen platform a text the program puts is read back
// in a later step; under a real X server another program's PNG arrives in
// pages that decode to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <string>

#include "support/guiapp.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/xvfb.h"
#include "tierwriter.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Writing to files: "note" appends "<name>=empty" or "<name>=set" for a
// column over the global record, "decimal" a natural's decimal text to
// "full.txt", "page" the clipboard content at a position to "pages.bin".
const char NODES[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
put: SYSTEM_METHOD string "Toolkit::PutToClipboard"
append: SYSTEM_METHOD string "Toolkit::AppendToClipboard"
beep: SYSTEM_METHOD global "Toolkit::Beep"
full: SYSTEM_COLUMN global natural "Toolkit::IsClipboardFull"
whatsthis: SYSTEM_COLUMN global natural "Toolkit::IsInWhatsThisMode"
content: SYSTEM_COLUMN natural string "Toolkit::ClipboardContent"
first: DEREFERENCE_COLUMN (CONSTANT_COLUMN_NATURAL global natural 1) content
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "full.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
page: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING natural string "pages.bin") content) write
text: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string string "text.txt") (SELF_COLUMN string)) write
)";

// Appends "<name>=empty\n" or "<name>=set\n" to "notes.txt" for the column.
std::string Note(const std::string& name, const std::string& column) {
  auto line = [&](const char* what) {
    return "(DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING global string "
           "\"notes.txt\") "
           "(CONSTANT_COLUMN_STRING global string \"" +
           name + "=" + what + "\\n\")) write)";
  };
  return "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool " + column + ") " + line("empty") + " " + line("set") +
         ")";
}

std::string Create(const char* file) {
  return "(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"" + std::string(file) + "\") create)";
}

// Runs "then" once the clipboard is not empty (from the idle method).
std::string WhenFull(const std::string& then) {
  return "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) (CONDITIONAL_METHOD (IS_EMPTY_COLUMN "
         "bool "
         "full) (NULL_METHOD global) " +
         then + "))";
}

class ToolkitVylTest : public TempDirTest {};

TEST_F(ToolkitVylTest, WindowlessTheClipboardIsEmptyAndItsMethodsAreQuiet) {
  std::string main = "(SEQUENCE_METHOD [" + Create("notes.txt") + " " + Note("full", "full") + " " +
                     Note("content", "first") + " " + Note("whatsthis", "whatsthis") +
                     " (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"a\") put)"
                     " (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"b\") append) beep exit])";
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, NODES, main)));
  VylRun r = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
  EXPECT_EQ(ReadFileText(PathOf("notes.txt")), "full=empty\ncontent=empty\nwhatsthis=empty\n");
  EXPECT_THAT(r.warningslog, Not(HasSubstr("Executing dummy action")));
}

TEST_F(ToolkitVylTest, ATextPutOnTheClipboardIsReadInALaterStep) {
  GuiApp_Environment();
  std::string main = "(SEQUENCE_METHOD [" + Create("full.txt") + " " + Create("text.txt") +
                     " (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"a\\0<b>x</b>\") put)])";
  std::string idle =
      WhenFull("(SEQUENCE_METHOD [(DEREFERENCE_METHOD full decimal) (DEREFERENCE_METHOD first text) exit])");
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, NODES, main, idle)));
  VylRun r = RunVyl(Dir(), {"-current", "0"});
  EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
  EXPECT_EQ(ReadFileText(PathOf("full.txt")), "1");
  EXPECT_EQ(ReadFileText(PathOf("text.txt")), "a");
}

TEST_F(ToolkitVylTest, AnotherProgramsImageArrivesInPages) {
  ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
  GuiApp_Start("xcb");  // the event loop xclip's run is waited in
  // Noise does not compress: about 60 KB, two pages or three.
  const QImage noise = Xvfb_ClipboardNoise(PathOf("noise.png"), 140, 46);
  ASSERT_FALSE(noise.isNull());

  std::string pages;
  for (int p = 1; p <= 6; ++p)
    pages += " (DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global natural " + std::to_string(p) + ") page)";
  std::string main = "(SEQUENCE_METHOD [" + Create("full.txt") + " " + Create("pages.bin") + "])";
  std::string idle = WhenFull("(SEQUENCE_METHOD [(DEREFERENCE_METHOD full decimal)" + pages + " exit])");
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, NODES, main, idle)));
  VylOptions options;
  options.directory = Dir();
  options.args = {"-current", "0"};
  options.env = {"QT_QPA_PLATFORM=xcb"};
  VylRun r = RunVyl(options);
  EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
  std::string bytes = ReadFileText(PathOf("pages.bin"));
  size_t count = (bytes.size() + 32767) / 32768;
  EXPECT_GE(count, 2u);
  EXPECT_EQ(ReadFileText(PathOf("full.txt")), std::to_string(1000000 + count));
  QImage arrived = QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())));
  EXPECT_EQ(arrived.convertToFormat(QImage::Format_RGB32), noise);
}

// The print root of a static column is read at launch, when no string frame
// is open yet; "Gui::Print" then builds its tree, which a windowless run
// does not print.
TEST_F(ToolkitVylTest, AStaticPrintRootIsReadAtLaunchAndPrinted) {
  std::string text = TierWriter_StoredPanes(LauncherProgram(
      13, "print: SYSTEM_METHOD global \"Gui::Print\"\nexit: SYSTEM_METHOD global \"Toolkit::Exit\"\n",
      "(SEQUENCE_METHOD [print exit])"));
  ReplaceOnce(text, "pane: NATURAL_HOLDER", "pane: STRING_HOLDER");
  ReplaceOnce(text, "bind \"Application_PrintRoot\" (NULL_COLUMN app pane)",
              "bind \"Application_PrintRoot\" (CONSTANT_COLUMN_STRING app pane \"report\")");
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  VylRun r = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
  EXPECT_EQ(r.errorslog, "");
  EXPECT_THAT(r.warningslog, Not(HasSubstr("Executing dummy action")));
}

}  // namespace
