// The shell's hooks and settings in a set-up run: a remote invocation's
// bytes reach the program's hook, pasted images get ids of their own, the
// language word sets the locale and looks for its catalogue; the tray
// message's title and body, and the grey badge images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <string>

#include "launcher.h"
#include "main/run.h"
#include "main/runstate.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "tierwriter.h"
#include "util/guid.h"

namespace {

using testing::Contains;
using testing::Not;
using testing::Pair;

class RunHooksTest : public CommandLineTest {
 protected:
  void Program(const std::string& text, std::vector<std::string> args = {}) {
    std::string bytes, error;
    ASSERT_TRUE(TierWriter_Assemble(text, bytes, error)) << error;
    WriteFileText(PathOf("DEFAULT.tier"), bytes);
    args.insert(args.begin(), {"vyl", "-current", "0"});
    ASSERT_TRUE(ParseCommandLine(args));
  }
  static void SetUpRun() {
    Shareable::Start();
    Run::InstallHooks();
    Run::PutVersion(Run::Load() + 36);
    Run::Setup();
  }
};

// The application record is the parameter string itself; the remote
// invocation appends its text to the file that string names.
const char REMOTEWRITER[] = R"(version 13
tier "Main"
global: GLOBAL_HOLDER
bool: BOOL_HOLDER
natural: NATURAL_HOLDER
string: STRING_HOLDER
app: STRING_HOLDER
connectivity: FREE_HOLDER "Connectivity"
pane: FREE_HOLDER "Pane"
bind "Application" app
bind "Connectivity" connectivity
bind "Pane" pane
app_natural: BUILD_HOLDER app natural
app_string: BUILD_HOLDER app string
bind "Tier" (CONSTANT_COLUMN_STRING global string "Main")
bind "Application_Picturing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_PrintRoot" (NULL_COLUMN app pane)
bind "Application_Connectivity" (NULL_COLUMN app connectivity)
bind "Application_Importing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_Exporting" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_IdleSteps" (CONSTANT_COLUMN_NATURAL app natural 1)
bind "Application_LeftMargin" (NULL_COLUMN app natural)
bind "Application_RightMargin" (NULL_COLUMN app natural)
bind "Application_TopMargin" (NULL_COLUMN app natural)
bind "Application_BottomMargin" (NULL_COLUMN app natural)
bind "Application" (SELF_COLUMN app)
bind "main" (NULL_METHOD global)
bind "Application_Idle" (NULL_METHOD app_natural)
bind "Application_RemoteInvoke" (SYSTEM_METHOD app_string "LowFile::Write")
)";

TEST_F(RunHooksTest, ARemoteInvocationHandsItsBytesToTheProgram) {
  Program(REMOTEWRITER, {"got.txt"});
  WriteFileText(PathOf("got.txt"), "");
  EXPECT_EXIT(
      {
        SetUpRun();
        // Before the loop runs the text waits in the queue.
        bool early = Run::RemoteInvoke("queued");
        size_t queued = Run::RemoteInvokesQueued();
        Run_state.running = true;
        Run::Flush();          // the first commit ends the start's critical memory
        Run::ResetStepTime();  // as in a step: the executor has its budget
        bool joined = Run::RemoteInvoke(std::string("a\0b\0", 4));
        // "-join" alone: a present record of the empty text.
        bool alone = Run::RemoteInvoke(std::string());
        Run_state.running = false;
        Run::Shutdown();
        _exit(early ? 2 : queued != 1 ? 3 : !joined ? 4 : !alone ? 5 : 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileText(PathOf("got.txt")), std::string("a\0b\0", 4));
}

TEST_F(RunHooksTest, TwoPastedImagesGetTwoIds) {
  Program(std::string(TIERWRITER_LAUNCHER) + R"(image: FREE_HOLDER "Image"
bind "Image" image
pair: BUILD_HOLDER app (BUILD_HOLDER string string)
bind "Application_FileDialogCompleted" (NULL_METHOD pair)
bind "Application_UploadImage" (NULL_METHOD pair)
)");
  EXPECT_EXIT(
      {
        SetUpRun();
        Guid::Start();
        std::string first = Run::PasteImage(std::string(10, 'x'));
        std::string second = Run::PasteImage(std::string(10, 'x'));
        bool hex = first.find_first_not_of("0123456789ABCDEF") == std::string::npos;
        size_t queued = Run_state.imagestoupload.size();
        bool same = queued == 2 && Run_state.imagestoupload[0].id == first &&
                    Run_state.imagestoupload[1].id == second;
        Guid::Stop();
        Run::Shutdown();
        _exit(first.size() != 40 ? 2 : !hex ? 3 : first == second ? 4 : !same ? 5 : 0);
      },
      testing::ExitedWithCode(0), "");
}

std::string WithLanguage(const std::string& word) {
  return std::string(TIERWRITER_LAUNCHER) +
         "bind \"Application_Language\" (CONSTANT_COLUMN_STRING app string \"" + word + "\")\n";
}

TEST_F(RunHooksTest, TheLanguageSetsTheLocaleAndLooksForItsCatalogue) {
  struct Row {
    std::string program;
    std::string language;
    std::vector<std::string> warnings;  // in order, among the others
    bool loads;                         // a catalogue file is looked for
  };
  const Row rows[] = {
      {TIERWRITER_LAUNCHER, "en", {}, false},
      {WithLanguage("de"),
       "de",
       {"Setting default locale de_DE", "Loading messages " + std::string("*"),
        "Translations cannot be loaded!"},
       true},
      // A word that is no plain word names no file: as a missing catalogue.
      {WithLanguage("../de"), "../de", {"Translations cannot be loaded!"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    WriteFileText(PathOf("warnings.log"), "");
    Program(row.program);
    EXPECT_EXIT(
        {
          SetUpRun();
          Run::RegisterSecondary();
          bool same = Run::Language() == row.language;
          Run::Shutdown();
          _exit(same ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    std::vector<std::string> warnings = LoggedWarnings();
    bool looked = false;
    for (const std::string& w : warnings)
      if (w.rfind("Loading messages ", 0) == 0) {
        looked = true;
        EXPECT_THAT(w, testing::EndsWith("/messages_" + row.language));
      }
    EXPECT_EQ(looked, row.loads);
    for (const std::string& w : row.warnings)
      if (w.back() != '*') EXPECT_THAT(warnings, Contains(w));
    if (row.warnings.empty()) {
      EXPECT_THAT(warnings, Not(Contains(testing::StartsWith("Setting default locale"))));
      EXPECT_THAT(warnings, Not(Contains("Translations cannot be loaded!")));
    }
  }
}

TEST(RunTrayTest, TheMessageSplitsIntoTitleAndBody) {
  struct Row {
    const char* message;
    const char* title;
    const char* body;
  };
  const Row rows[] = {
      {"Backup | done at noon", "Backup", "done at noon"},
      {"Backup|done|twice", "Backup", "done|twice"},
      {"| only a body ", "Tenvale", "| only a body "},
      {"  Title only  ", "Title only", ""},
      {"", "Tenvale", ""},
  };
  for (const Row& row : rows)
    EXPECT_THAT(Run::SplitTrayMessage(row.message), Pair(row.title, row.body)) << row.message;
}

TEST(RunTrayTest, ABadgeOfZeroIsGrey) {
  QImage colour(8, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      colour.setPixel(x, y, qRgba(200 - 20 * x, 30 * y, 17 * x + 5, 40 * x + 10 * y));
  QImage gray = Run_TrayImage(colour, 0, true);
  QImage kept = Run_TrayImage(colour, 0, false);
  ASSERT_EQ(gray.size(), colour.size());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      QRgb c = colour.pixel(x, y), g = gray.pixel(x, y);
      int v = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
      EXPECT_EQ(qRed(g), v);
      EXPECT_EQ(qGreen(g), v);
      EXPECT_EQ(qBlue(g), v);
      EXPECT_EQ(qAlpha(g), qAlpha(c));
      EXPECT_EQ(kept.pixel(x, y), c);
    }
}

}  // namespace
