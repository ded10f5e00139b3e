// HTML printed to PDF, read back by poppler's tools (an outside oracle): the
// page size, the text and where it sits inside the margins; and the
// windowless run, which has no fonts to lay text out with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "lffix.h"
#include "persist/lowfile.h"
#include "support/warnlog.h"

namespace {

class LowFilePdfTest : public FileServiceTest {};

TEST_F(LowFilePdfTest, AFourPageWithTheTextInsideTheMargins) {
  if (!UseApplication(LowFileApp::GRAPHICAL)) GTEST_SKIP() << "needs a process of its own";
  WriteFileText("page.html", "<html><body><p>Quarterly report</p><p>Second paragraph</p></body></html>");
  LowFile::PrintHtmlToPdf(S("page.html"), S("page.pdf"), 595, 842, 7);
  ASSERT_TRUE(FileExists("page.pdf"));
  std::string info = CommandOutput("pdfinfo page.pdf");
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
  std::string text = CommandOutput("pdftotext page.pdf -");
  EXPECT_NE(text.find("Quarterly report"), std::string::npos) << text;
  EXPECT_NE(text.find("Second paragraph"), std::string::npos) << text;
  // The first word's box: 10 mm (28.3 pt) from the left, 15 mm (42.5 pt)
  // from the top.
  std::string boxes = CommandOutput("pdftotext -bbox page.pdf -");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(boxes, m, std::regex("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Quarterly")))
      << boxes;
  EXPECT_NEAR(std::stod(m[1]), 28.3, 1.0);
  EXPECT_NEAR(std::stod(m[2]), 42.5, 1.0);
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(LowFilePdfTest, UnopenableSourcesAndDestinationsWarn) {
  if (!UseApplication(LowFileApp::GRAPHICAL)) GTEST_SKIP() << "needs a process of its own";
  LowFile::PrintHtmlToPdf(S("missing.html"), S("page.pdf"), 595, 842, 0);
  EXPECT_FALSE(FileExists("page.pdf"));
  WriteFileText("page.html", "<p>text</p>");
  LowFile::PrintHtmlToPdf(S("page.html"), S("nofolder/page.pdf"), 595, 842, 0);
  // FIFOs wait for their other end: neither is opened.
  ASSERT_EQ(mkfifo("fifo", 0664), 0);
  alarm(20);
  LowFile::PrintHtmlToPdf(S("fifo"), S("page.pdf"), 595, 842, 0);
  LowFile::PrintHtmlToPdf(S("page.html"), S("fifo"), 595, 842, 0);
  alarm(0);
  EXPECT_FALSE(FileExists("page.pdf"));
  EXPECT_EQ(LoggedWarnings(),
            (std::vector<std::string>{"PrintHtmlToPdf - cannot open source file",
                                      "PrintHtmlToPdf - cannot open destination file nofolder/page.pdf",
                                      "PrintHtmlToPdf - cannot open source file",
                                      "PrintHtmlToPdf - cannot open destination file fifo"}));
}

TEST_F(LowFilePdfTest, AWindowlessRunWarnsAndPrintsNothing) {
  if (!UseApplication(LowFileApp::BLIND)) GTEST_SKIP() << "needs a process of its own";
  WriteFileText("page.html", "<p>text</p>");
  LowFile::PrintHtmlToPdf(S("page.html"), S("page.pdf"), 595, 842, 0);
  EXPECT_FALSE(FileExists("page.pdf"));
  EXPECT_EQ(LoggedWarnings(),
            (std::vector<std::string>{"PrintHtmlToPdf - not available in a windowless run"}));
}

}  // namespace
