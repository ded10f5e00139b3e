// Printing on the real vyl (offscreen): writer-made programs whose panes are
// naturals, pane 1 a stack of three text pages and pane 5 a stack of two,
// print them into PDF files that poppler's tools read back: the pages and
// their size, each text on its own page, two trees in one job, the margins
// the application asks for, a file that cannot be written, an exit in
// printer mode; and a windowless run that prints nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <string>
#include <vector>

#include "support/guiapp.h"
#include "support/pdftools.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

using testing::HasSubstr;
using testing::Not;

const char NODES[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
pdf: SYSTEM_METHOD string "Gui::PrinterMode2"
print: SYSTEM_METHOD global "Gui::Print"
print2: SYSTEM_METHOD pane "Gui::Print2"
screen: SYSTEM_METHOD global "Gui::ScreenMode"
code: SYSTEM_COLUMN global natural "Toolkit::LastErrorCode"
width: SYSTEM_COLUMN global natural "Toolkit::PrinterWidth"
)";

// A method writing its natural's decimal text to the file.
std::string Decimal(const std::string& file) {
  return "(DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number \"Number::FromNatural\") "
         "(DEREFERENCE_METHOD "
         "(SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string \"" +
         file + "\") (SYSTEM_COLUMN_CONST number string \"Number::Represent\")) write))";
}
std::string Create(const std::string& file) {
  return "(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"" + file + "\") create)";
}

// No "fi" or "fl": the PDF's text would hold their ligatures.
const char* const TEXTS[] = {"page one", "page two", "page three", "other one", "other two"};

// Naturals as panes: 1 and 5 page stacks of 2 to 4 and of 6 and 7, each of
// those a text pane; 1 the print root.
std::string PanesOf(std::string text) {
  ReplaceOnce(text, "pane: FREE_HOLDER \"Pane\"", "pane: NATURAL_HOLDER");
  auto constant = [](const std::string& holder, const std::string& type, int n) {
    return "(CONSTANT_COLUMN_NATURAL " + holder + " " + type + " " + std::to_string(n) + ")";
  };
  std::string types = "[", texts = "[";
  for (int pane = 1; pane <= 7; ++pane) {
    bool stack = pane == 1 || pane == 5;
    types += constant("pane", "natural", stack ? 7 : 2) + " ";
    int text = pane < 5 ? pane - 2 : pane - 3;
    texts += stack ? "(NULL_COLUMN pane string) "
                   : "(CONSTANT_COLUMN_STRING pane string \"" + std::string(TEXTS[text]) + "\") ";
  }
  ReplaceOnce(text, "bind \"Pane_WidgetType\" (NULL_COLUMN pane natural)",
              "bind \"Pane_WidgetType\" (ENUMERATED_COLUMN (SELF_COLUMN pane) " + types + "])");
  ReplaceOnce(text, "bind \"Pane_TextContent\" (NULL_COLUMN pane string)",
              "bind \"Pane_TextContent\" (ENUMERATED_COLUMN (SELF_COLUMN pane) " + texts + "])");
  std::string none = "(NULL_COLUMN pane natural)";
  ReplaceOnce(text, "bind \"Pane_ColumnCount\" (NULL_COLUMN pane natural)",
              "bind \"Pane_ColumnCount\" (ENUMERATED_COLUMN (SELF_COLUMN pane) [" +
                  constant("pane", "natural", 3) + " " + none + " " + none + " " + none + " " +
                  constant("pane", "natural", 2) + "])");
  // The page p of stack s: (s, p) as a pair of pane_index.
  std::string nopane = "(NULL_COLUMN pane_index pane)";
  std::string first = "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT pane_index) [" +
                      constant("pane_index", "pane", 2) + " " + constant("pane_index", "pane", 3) + " " +
                      constant("pane_index", "pane", 4) + "])";
  std::string second = "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT pane_index) [" +
                       constant("pane_index", "pane", 6) + " " + constant("pane_index", "pane", 7) + "])";
  ReplaceOnce(text, "bind \"Pane_Cell2\" (NULL_COLUMN pane_index pane)",
              "bind \"Pane_Cell2\" (ENUMERATED_COLUMN (KEY_COLUMN_LEFT pane_index) [" + first + " " + nopane +
                  " " + nopane + " " + nopane + " " + second + "])");
  ReplaceOnce(text, "bind \"Application_PrintRoot\" (NULL_COLUMN app pane)",
              "bind \"Application_PrintRoot\" " + constant("app", "pane", 1));
  return text;
}

std::string Pdf(const std::string& name) {
  return "(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"" + name + "\") pdf)";
}
std::string Print2(int pane) {
  return "(DEREFERENCE_METHOD (CONSTANT_COLUMN_NATURAL global pane " + std::to_string(pane) + ") print2)";
}

// Every application margin the same number of 1/2400 inch.
void Margins(std::string& text, int margin) {
  for (const char* side : {"Left", "Right", "Top", "Bottom"})
    ReplaceOnce(text, std::string("bind \"Application_") + side + "Margin\" (NULL_COLUMN app natural)",
                std::string("bind \"Application_") + side + "Margin\" (CONSTANT_COLUMN_NATURAL app natural " +
                    std::to_string(margin) + ")");
}

class PrintVylTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    GuiApp_Start();  // this process's printer: the PDF printer's defaults
  }
  // Writes the program whose main runs the calls in sequence.
  void Program(const std::string& calls, int margin = -1, const std::string& idle = "") {
    std::string text = PanesOf(LauncherProgram(13, NODES, "(SEQUENCE_METHOD [" + calls + "])", idle));
    if (margin >= 0) Margins(text, margin);
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  }
  VylRun Run(bool blind = false) {
    std::vector<std::string> args = {"-current", "0"};
    if (blind) args.push_back("BLIND");
    VylRun r = RunVyl(Dir(), args);
    EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
    EXPECT_EQ(r.errorslog, "");
    EXPECT_THAT(r.warningslog, Not(HasSubstr("Executing dummy action")));
    return r;
  }
  // The first word of the first page.
  Pdf_Word FirstWord(const std::string& file) {
    std::vector<Pdf_Word> words = Pdf_Words(file, 1);
    EXPECT_FALSE(words.empty());
    return words.empty() ? Pdf_Word() : words[0];
  }
};

TEST_F(PrintVylTest, ThreePagesOfATreeGoIntoTheNamedPdf) {
  Program(Pdf("out.pdf") + " print screen exit");
  Run();
  const std::string file = PathOf("out.pdf");
  ASSERT_EQ(Pdf_Pages(file), 3);
  QSizeF size = QPrinter(QPrinter::HighResolution).pageLayout().fullRect(QPageLayout::Point).size();
  QSizeF read = Pdf_PageSize(file);
  EXPECT_NEAR(read.width(), size.width(), 0.01);
  EXPECT_NEAR(read.height(), size.height(), 0.01);
  for (int p = 1; p <= 3; ++p) {
    std::string text = Pdf_PageText(file, p);
    for (int t = 0; t < 3; ++t) {
      if (t + 1 == p)
        EXPECT_THAT(text, HasSubstr(TEXTS[t])) << p;
      else
        EXPECT_THAT(text, Not(HasSubstr(TEXTS[t]))) << p;
    }
  }
}

TEST_F(PrintVylTest, TwoTreesInOneJobMakeFivePages) {
  Program(Pdf("both.pdf") + " " + Print2(1) + " " + Print2(5) + " screen exit");
  Run();
  const std::string file = PathOf("both.pdf");
  ASSERT_EQ(Pdf_Pages(file), 5);
  for (int p = 1; p <= 5; ++p) EXPECT_THAT(Pdf_PageText(file, p), HasSubstr(TEXTS[p - 1])) << p;
}

// Margins of 2400 put the text an inch (72 points) from the page's left
// and top; margins of 0 leave the printer's own.
TEST_F(PrintVylTest, TheApplicationsMarginsMoveThePage) {
  Program(Pdf("inch.pdf") + " print screen exit", 2400);
  Run();
  Pdf_Word inch = FirstWord(PathOf("inch.pdf"));
  EXPECT_EQ(inch.text, "page");
  EXPECT_NEAR(inch.xmin, 72, 1);
  EXPECT_NEAR(inch.ymin, 72, 1);

  Program(Pdf("own.pdf") + " print screen exit", 0);
  Run();
  QMarginsF own = QPrinter(QPrinter::HighResolution).pageLayout().margins(QPageLayout::Point);
  ASSERT_GT(std::abs(own.left() - 72), 4) << "Qt's own margins are no inch";
  Pdf_Word word = FirstWord(PathOf("own.pdf"));
  EXPECT_NEAR(word.xmin, own.left(), 1);
  EXPECT_NEAR(word.ymin, own.top(), 1);
}

// The program learns of the failure from the error code; the page size it
// reads is the PDF printer's all the same.
TEST_F(PrintVylTest, AFileInAMissingFolderFailsWithCode999) {
  std::string idle =
      "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) (CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool "
      "code) (NULL_METHOD global) (SEQUENCE_METHOD [(DEREFERENCE_METHOD code " +
      Decimal("code.txt") + ") (DEREFERENCE_METHOD width " + Decimal("width.txt") + ") exit])))";
  Program(Create("code.txt") + " " + Create("width.txt") + " " + Pdf("missing/out.pdf") + " print", -1, idle);
  Run();
  EXPECT_FALSE(FileExists(PathOf("missing/out.pdf")));
  EXPECT_EQ(ReadFileText(PathOf("code.txt")), "999");
  QPrinter pdf(QPrinter::HighResolution);
  EXPECT_EQ(ReadFileText(PathOf("width.txt")),
            std::to_string(pdf.pageLayout().paintRectPixels(1200).width()));
}

TEST_F(PrintVylTest, AnExitInPrinterModeLeavesACompleteFile) {
  Program(Pdf("left.pdf") + " print exit");
  Run();
  EXPECT_EQ(Pdf_Pages(PathOf("left.pdf")), 3);
}

TEST_F(PrintVylTest, WindowlessNothingIsPrinted) {
  Program(Pdf("out.pdf") + " print screen exit");
  Run(true);
  EXPECT_FALSE(FileExists(PathOf("out.pdf")));
}

}  // namespace
