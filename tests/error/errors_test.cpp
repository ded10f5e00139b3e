// Fatal reports and warnings: log line format, truncation, the first-report
// rule and where the logs go.
#include "error/errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "support/testdir.h"
#include "util/setup.h"

namespace {

// Each test gets a fresh temporary directory as the working directory, so every log file it reads
// back was written by that test alone.
class ErrorsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Setup::SetWorkingDirectory(Dir());
  }
};

// One log line: "<program> (pid=<n>) <24-character ctime> : <message>".
const std::regex kLine(R"(Tenvale \(pid=\d+\) \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4} : (.*))");

// Returns the text after " : " in a log line, or a marked copy of the whole line when the prefix
// does not match, so a failed EXPECT_EQ shows the bad line.
std::string MessageOf(const std::string& line) {
  std::smatch m;
  if (!std::regex_match(line, m, kLine)) return "<malformed: " + line + ">";
  return m[1];
}

// Splits on '\n' with no empty entry for a final newline, so "a\nb\n" gives {"a","b"} and "" gives
// none, while "a\n\nb" keeps an empty middle entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The report runs in a forked child; stderr must hold it between blank lines, and the parent then
// reads the log the child left in the shared directory.
TEST_F(ErrorsTest, AssertFailWritesOneLineAndAborts) {
  EXPECT_EXIT(AssertFail(7, "persist/store", 120), testing::KilledBySignal(SIGABRT),
              "\nError #7st120\n\n");
  auto lines = Lines(ReadFileText(PathOf("errors.log")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "Error #7st120");
}

TEST_F(ErrorsTest, SourceTagForms) {
  struct Case { int reason; const char* file; int line; const char* text; };
  // The expected tags take the first two letters of the part after the last '/' or '\\', with a
  // leading space when that part is one letter long, as "x" gives " x9".
  const Case cases[] = {
      {3, "util/exim", 354, "Error #3ex354"},
      {6, "C:\\src\\main\\bytecode", 12, "Error #6by12"},
      {5, "x", 9, "Error #5 x9"},
      {7, "plain", 1, "Error #7pl1"},
  };
  for (const Case& c : cases) {
    // Each child adds to the same log, so removing it first lets the one-line check see only this
    // case's report.
    std::remove(PathOf("errors.log").c_str());
    EXPECT_EXIT(AssertFail(c.reason, c.file, c.line), testing::KilledBySignal(SIGABRT), "");
    auto lines = Lines(ReadFileText(PathOf("errors.log")));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(MessageOf(lines[0]), c.text);
  }
}

TEST_F(ErrorsTest, SecondFatalReportAddsNothing) {
  // Only the first report may reach stderr and the log; the second must add no line.
  EXPECT_EXIT(
      {
        DoWriteError(false, "first %d", 1);
        WriteError("second");
      },
      testing::KilledBySignal(SIGABRT), "first 1");
  auto lines = Lines(ReadFileText(PathOf("errors.log")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "first 1");
}

TEST_F(ErrorsTest, SilentStatisticsLineLeavesTheFatalReport) {
  // A silent line is logged but does not stop the fatal report that follows, so both lines appear
  // in call order.
  EXPECT_EXIT(
      {
        DoWriteError(true, "LoadMessages consumed %u bytes of MSGMEMORY after loading %u messages", 10u, 2u);
        AssertFail(7, "persist/store", 120);
      },
      testing::KilledBySignal(SIGABRT), "Error #7st120");
  auto lines = Lines(ReadFileText(PathOf("errors.log")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[0]), "LoadMessages consumed 10 bytes of MSGMEMORY after loading 2 messages");
  EXPECT_EQ(MessageOf(lines[1]), "Error #7st120");
}

TEST_F(ErrorsTest, LongTextsAreCut) {
  // Warnings keep 4999 characters of a 6000-character text, and errors keep 499 of 600.
  std::string warning(6000, 'w');
  WriteWarning("%s", warning.c_str());
  auto lines = Lines(ReadFileText(PathOf("warnings.log")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), std::string(4999, 'w'));

  std::string error(600, 'e');
  EXPECT_EXIT(WriteError("%s", error.c_str()), testing::KilledBySignal(SIGABRT), "");
  auto errors = Lines(ReadFileText(PathOf("errors.log")));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(MessageOf(errors[0]), std::string(499, 'e'));
}

TEST_F(ErrorsTest, WarningsAreNeverLimitedAndGoNowhereElse) {
  // Stderr is captured to show that fifty warnings write nothing there while all of them reach the
  // log.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) UnprotectedWriteWarning("warning %d", i);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  auto lines = Lines(ReadFileText(PathOf("warnings.log")));
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(MessageOf(lines[49]), "warning 49");
}

TEST_F(ErrorsTest, OutsideTextIsNeverAFormat) {
  // The outside text goes in through "%s", so its own '%' sequences must appear unchanged.
  WriteWarning("%s", "100% %s %n sure");
  EXPECT_EQ(MessageOf(Lines(ReadFileText(PathOf("warnings.log")))[0]), "100% %s %n sure");
}

TEST_F(ErrorsTest, LogsArePrivate) {
  WriteWarning("x");
  struct stat st;
  ASSERT_EQ(stat(PathOf("warnings.log").c_str(), &st), 0);
  // Only the owner's read and write bits may be set.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The log path is fixed on first use, so the empty-directory case runs in a child.
TEST_F(ErrorsTest, EmptyWorkingDirectoryUsesTheCurrentDirectory) {
  // The logs are read back through PathOf, so this holds only while the child's current directory
  // is the fixture directory.
  EXPECT_EXIT(
      {
        Setup::SetWorkingDirectory("");
        WriteWarning("here");
        AssertFail(3, "util/exim", 354);
      },
      testing::KilledBySignal(SIGABRT), "Error #3ex354");
  EXPECT_EQ(MessageOf(Lines(ReadFileText(PathOf("warnings.log")))[0]), "here");
  EXPECT_EQ(MessageOf(Lines(ReadFileText(PathOf("errors.log")))[0]), "Error #3ex354");
}

TEST_F(ErrorsTest, UnwritableWorkingDirectoryFallsBackToCurrentDirectory) {
  // _exit(0) ends the child with no fatal report, so only the warning's fallback path is checked.
  EXPECT_EXIT(
      {
        Setup::SetWorkingDirectory("/nonexistent/folder");
        WriteWarning("fallback");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(MessageOf(Lines(ReadFileText(PathOf("warnings.log")))[0]), "fallback");
}

}  // namespace
