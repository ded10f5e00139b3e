// The shell's hooks and settings in a set-up run: a remote invocation's
// bytes reach the program's hook, pasted images get ids of their own, the
// language word sets the locale and looks for its catalogue; the tray
// message's title and body, and the grey badge images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QSystemTrayIcon>
#include <string>

#include "launcher.h"
#include "launcherfix.h"
#include "main/run.h"
#include "main/runstate.h"
#include "platform/main.h"
#include "support/commandline.h"
#include "support/program.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "type/testkinds.h"
#include "util/guid.h"

namespace {

using testing::Contains;
using testing::Not;
using testing::Pair;

class RunHooksTest : public CommandLineTest {
 protected:
  void Program(const std::string& text, std::vector<std::string> args = {}) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
    // The fixed words go in front, so arguments such as "got.txt" follow "-current 0" in the order
    // given.
    args.insert(args.begin(), {"vyl", "-current", "0"});
    ASSERT_TRUE(ParseCommandLine(args));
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
)" TIERWRITER_PANE_NODES R"(bind "main" (NULL_METHOD global)
bind "Application_Idle" (NULL_METHOD app_natural)
bind "Application_RemoteInvoke" (SYSTEM_METHOD app_string "LowFile::Write")
)";

// The exit codes name the failed check: 2 if text was taken before the loop ran, 3 if the queue
// did not hold exactly that one text, 4 if the text with zero bytes was refused, 5 if the empty
// text was refused.
TEST_F(RunHooksTest, ARemoteInvocationHandsItsBytesToTheProgram) {
  std::string text = REMOTEWRITER;
  ReplaceOnce(text, "app_natural: BUILD_HOLDER app natural\n",
              "app_natural: BUILD_HOLDER app natural\n" + ModelNames() + MenuNames() +
                  ControlNames());
  Program(text, {"got.txt"});
  // The file starts empty, so at the end it holds only what the program's hook appended during
  // this run.
  WriteFileText(PathOf("got.txt"), "");
  EXPECT_EXIT(
      {
        Launcher_SetUp();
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
  // Exactly four bytes, zeros included, must arrive: the queued "queued" text is never appended,
  // since the shut-down comes before any loop step, and the empty text appends nothing.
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
        Launcher_SetUp();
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

// Hooks the program refuses are kept and retried by the main loop with
// the same values; without a hook they are dropped or reported done.
struct Refusing {
  // Take refuses while the count before its post-decrement is above zero. With refusals = 1, the
  // first call sees 1 and refuses; the second sees 0 and accepts, leaving -1.
  static inline int refusals = 0;
  // Every call is recorded, refused or not, so the test can check that each retry carried the same
  // value.
  static inline std::vector<std::string> seen;
  static bool Take(const std::string& what) {
    seen.push_back(what);
    return refusals-- <= 0;
  }
};

TEST_F(RunHooksTest, RefusedHooksAreRetriedWithTheirValues) {
  Run_ResetState();
  Run_Calls calls;
  calls.traymessagemethod = [](const std::string& id) { return Refusing::Take("tray " + id); };
  calls.positionupdatedmethod = [](double latitude, double longitude, double altitude) {
    return Refusing::Take("position " + std::to_string(latitude) + " " + std::to_string(longitude) + " " +
                          std::to_string(altitude));
  };
  calls.positionunavailablemethod = [] { return Refusing::Take("unavailable"); };
  Run::InstallCalls(calls);

  Refusing::refusals = 1;
  // The refused click returns false and is kept; the next TrayStep retries "m1", which is
  // accepted, so it returns true.
  EXPECT_FALSE(Run::IdentifiedSystemTrayIconMessageClicked("m1"));
  EXPECT_TRUE(Run::TrayStep());
  EXPECT_FALSE(Run::TrayStep());  // nothing left

  Refusing::refusals = 2;
  // With two refusals, the update and the first PositionStep are both refused. The second step is
  // accepted and the third finds nothing, so "position" is recorded three times.
  EXPECT_FALSE(Run::PositionUpdated(52.5, 13.25, 34));
  EXPECT_FALSE(Run::PositionStep());
  EXPECT_TRUE(Run::PositionStep());
  EXPECT_FALSE(Run::PositionStep());

  Refusing::refusals = 0;
  // With no refusals left, RequestPosition ends in the unavailable hook, which accepts it at once.
  EXPECT_TRUE(Run::RequestPosition());
  // std::to_string prints each double with six decimals, so 34 becomes "34.000000".
  EXPECT_THAT(Refusing::seen,
              testing::ElementsAre("tray m1", "tray m1", "position 52.500000 13.250000 34.000000",
                                   "position 52.500000 13.250000 34.000000",
                                   "position 52.500000 13.250000 34.000000", "unavailable"));

  // Without the hooks.
  Run::InstallCalls(Run_Calls());
  // Without hooks, a click is not taken and nothing is queued for TrayStep. Position news is
  // reported done and never queued.
  EXPECT_FALSE(Run::IdentifiedSystemTrayIconMessageClicked("m2"));
  EXPECT_FALSE(Run::TrayStep());
  EXPECT_TRUE(Run::PositionUpdated(1, 2, 3));
  EXPECT_TRUE(Run::PositionUnavailable());
  EXPECT_FALSE(Run::PositionStep());
  EXPECT_TRUE(Run::Api("https://example.org/", 0));
  EXPECT_EQ(Run::ImageSizeLimit(), 0u);
  // The state is reset so that later tests do not inherit these calls or the queues.
  Run_ResetState();
}

// The launcher program with one extra bind that makes the given word the application's language.
std::string WithLanguage(const std::string& word) {
  return std::string(TIERWRITER_LAUNCHER) +
         "bind \"Application_Language\" (CONSTANT_COLUMN_STRING app string \"" + word + "\")\n";
}

TEST_F(RunHooksTest, TheLanguageSetsTheLocaleAndLooksForItsCatalogue) {
  struct Row {
    std::string program;
    std::string language;
    std::vector<std::string> warnings;  // in order, among the others
    // When true, exactly one "Loading messages " warning is expected, and it must end in
    // "/messages_" followed by the language.
    bool loads;                         // a catalogue file is looked for
  };
  // The plain launcher program gives "en" with no locale warnings. "de" sets the de_DE locale,
  // looks for its catalogue and fails to load it. The entry ending in '*' is matched only by its
  // start here; the loop below checks its tail.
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
    // The log is emptied first, so each row sees only its own child's warnings.
    WriteFileText(PathOf("warnings.log"), "");
    Program(row.program);
    EXPECT_EXIT(
        {
          Launcher_SetUp();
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
    // For a row with no expected warnings, neither a locale change nor a failed load may appear.
    if (row.warnings.empty()) {
      EXPECT_THAT(warnings, Not(Contains(testing::StartsWith("Setting default locale"))));
      EXPECT_THAT(warnings, Not(Contains("Translations cannot be loaded!")));
    }
  }
}

// From the rows: the first '|' splits the title from the body, and spaces around each part are
// trimmed. Later bars stay in the body. A leading '|' does not split, so the whole text stays
// untrimmed as the body under the default title, which an empty message also gets.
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
  // With a count of 0, true asks for the grey image and false for the unchanged one.
  QImage gray = Run_TrayImage(colour, 0, true);
  QImage kept = Run_TrayImage(colour, 0, false);
  ASSERT_EQ(gray.size(), colour.size());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      QRgb c = colour.pixel(x, y), g = gray.pixel(x, y);
      // Grey is the truncated mean of the three colour channels, with alpha kept: (180 + 60 + 22)
      // / 3 = 87 for the pixel above.
      int v = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
      EXPECT_EQ(qRed(g), v);
      EXPECT_EQ(qGreen(g), v);
      EXPECT_EQ(qBlue(g), v);
      EXPECT_EQ(qAlpha(g), qAlpha(c));
      EXPECT_EQ(kept.pixel(x, y), c);
    }
}

Natural badge = 0;
// Only the tray count setting has a value, the current badge; every other setting gives an empty
// record.
Recno_Ref BadgeSetting(int which) {
  return which == RUN_SYSTEMTRAYCOUNT ? TestNatural::Make(badge) : Recno_Ref();
}
bool HasBadge(int which) { return which == RUN_SYSTEMTRAYCOUNT; }

// Every pixel of the icon's 32-pixel image has r = g = b.
bool Grey(const QIcon& icon) {
  // The 32-pixel pixmap is converted to ARGB32 so that pixel() gives plain RGBA values to compare.
  QImage image = icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QRgb c = image.pixel(x, y);
      if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) return false;
    }
  return true;
}

// The badge child: exits 0 when every check holds.
[[noreturn]] void BadgeRun() {
  // A graphical application object of its own (offscreen).
  delete QCoreApplication::instance();
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  Run_ResetState();
  Main_SetBlind(false);
  Run_state.picturing = true;
  Run_Calls calls;
  calls.setting = BadgeSetting;
  calls.hassetting = HasBadge;
  Run::InstallCalls(calls);
  Run::CreateSystemTrayIcon();
  QSystemTrayIcon* tray = Run_TrayIcon();
  badge = 3;
  Run::CalculateSettings(0);
  // The cache key identifies the icon object, so an unchanged key means the icon was not redrawn.
  qint64 three = tray->icon().cacheKey();
  bool colour = !Grey(tray->icon());
  Run::CalculateSettings(0);
  bool kept = tray->icon().cacheKey() == three;
  badge = 0;
  Run::CalculateSettings(0);
  // A count of zero must give a new, grey icon. Going back to 3 must give colour again and record
  // 3 as the last count.
  bool grey = Grey(tray->icon()) && tray->icon().cacheKey() != three;
  badge = 3;
  Run::CalculateSettings(0);
  bool back = !Grey(tray->icon()) && Run_SystemTrayIconLastCount() == 3;
  Run::DeleteSystemTrayIcon();
  // Exit codes 2 to 5 name the first check that failed, in the order the checks were made.
  _exit(!colour ? 2 : !kept ? 3 : !grey ? 4 : !back ? 5 : 0);
}

// The run happens in a death-test child, so replacing the application object never affects the
// test process itself.
TEST(RunTrayDeathTest, TheBadgeIsRedrawnOnlyWhenTheCountChanges) {
  EXPECT_EXIT(BadgeRun(), testing::ExitedWithCode(0), "");
}

}  // namespace
