// The web view on the real vyl, on an X server of the test's own (the
// desktop's handler needs one) with a stub "xdg-open" first on the path
// that records what it is given: a link the page's script clicks reaches
// it, a file: link does not (a warning says so), and a load that fails
// shows entry 2, whose clicked link reaches it too. The run ends cleanly on
// SIGTERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QTcpServer>
#include <chrono>
#include <string>
#include <thread>

#include "support/background.h"
#include "support/program.h"
#include "support/testdir.h"
#include "support/xvfb.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Pages whose script clicks a file: link first, then an http one.
std::string ClickingPage(const std::string& text, const std::string& link) {
  return "<p>" + text + "</p><a id='f' href='file:///etc/hosts'>f</a><a id='h' href='" + link +
         "'>h</a><script>document.getElementById('f').click();document.getElementById('h').click();</script>";
}

// The program: a window (of the program's own holder) whose content is
// control 25, a web view, with the label and the two entries given.
std::string WebProgram(const std::string& label, const std::string& entry1, const std::string& entry2) {
  const std::string nodes = R"(nn: BUILD_HOLDER natural natural
nnnn: BUILD_HOLDER nn nn
nnnnn: BUILD_HOLDER nnnn natural
start: BUILD_HOLDER window nnnnn
gstart: SYSTEM_METHOD start "Gui::Start"
geometry: SELECT_COLUMN nnnnn (SELECT_COLUMN nnnn (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 1000000) (CONSTANT_COLUMN_NATURAL window natural 1000000)) (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 400) (CONSTANT_COLUMN_NATURAL window natural 300))) (CONSTANT_COLUMN_NATURAL window natural 1)
open: DEREFERENCE_METHOD (SELECT_COLUMN start (SELF_COLUMN window) geometry) gstart
)";
  std::string text = LauncherProgram(13, nodes, "(NEW_DEREFERENCE_METHOD global window open)");
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  Rebind(text, "Window_Flags", "(CONSTANT_COLUMN_NATURAL window natural 5)");
  Rebind(text, "Window_Content", "(CONSTANT_COLUMN_NATURAL window control 25)");
  Rebind(text, "Control_Type", "(SELF_COLUMN control)");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  Rebind(text, "Control_Label", "(CONSTANT_COLUMN_STRING control string \"" + label + "\")");
  Rebind(text, "Control_LabelAt",
         "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT control_natural) [(CONSTANT_COLUMN_STRING control_natural "
         "string \"" +
             entry1 + "\") (CONSTANT_COLUMN_STRING control_natural string \"" + entry2 + "\")])");
  return text;
}

class WebVylTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
    mkdir(PathOf("bin").c_str(), 0700);
    WriteFileText(PathOf("bin/xdg-open"), "#!/bin/sh\necho \"$1\" >> '" + PathOf("opened.txt") + "'\n");
    chmod(PathOf("bin/xdg-open").c_str(), 0700);
  }

  // Runs vyl until "opened.txt" holds want (at most 120 s), then ends it.
  std::string RunUntilOpened(const std::string& want) {
    const std::string path = std::string("PATH=") + PathOf("bin") + ":" + getenv("PATH");
    Background vyl(Dir(), {"-current", "0"}, PathOf("stderr"), VylBinary(),
                   {"QT_QPA_PLATFORM=xcb", "QTWEBENGINE_DISABLE_SANDBOX=1",
                    "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu", path,
                    // The engine's threads leave objects behind at exit
                    // whose stacks end in its frames without frame
                    // pointers: no suppression can name them. The
                    // in-process tests keep the leak checker on. The
                    // engine frees some objects with sized deletes of
                    // another size (a page going).
                    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:new_delete_type_mismatch=0"});
    bool seen = false;
    for (int waited = 0; waited < 120000 && !seen; waited += 20) {
      seen = ReadFileText(PathOf("opened.txt")).find(want) != std::string::npos;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(seen) << ReadFileText(PathOf("stderr"));
    ExpectCleanTerm(&vyl, Dir());
    return ReadFileText(PathOf("opened.txt"));
  }
};

TEST_F(WebVylTest, AClickedLinkOpensOnTheDesktop) {
  ASSERT_TRUE(
      WriteProgram(PathOf("DEFAULT.tier"),
                   WebProgram("", ClickingPage("entry one", "http://127.0.0.1:1/one"), "<p>entry two</p>")));
  EXPECT_EQ(RunUntilOpened("http://127.0.0.1:1/one\n"), "http://127.0.0.1:1/one\n");
  const std::string warnings = ReadFileText(PathOf("warnings.log"));
  EXPECT_THAT(warnings, HasSubstr("Web view link of scheme \"file\" not opened"));
  EXPECT_THAT(warnings, Not(HasSubstr("Executing dummy action")));
}

TEST_F(WebVylTest, AFailedLoadShowsEntryTwo) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
  closed.close();
  ASSERT_TRUE(
      WriteProgram(PathOf("DEFAULT.tier"),
                   WebProgram(url, "<p>entry one</p>", ClickingPage("entry two", "http://127.0.0.1:1/two"))));
  EXPECT_EQ(RunUntilOpened("http://127.0.0.1:1/two\n"), "http://127.0.0.1:1/two\n");
  const std::string warnings = ReadFileText(PathOf("warnings.log"));
  EXPECT_THAT(warnings, HasSubstr("Web view link of scheme \"file\" not opened"));
  EXPECT_THAT(warnings, Not(HasSubstr("Executing dummy action")));
}

}  // namespace
