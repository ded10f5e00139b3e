// The windows' reserved names at load time and set-up: every typing check
// of the binders over the real loader (one row per check, each a one-object
// change failing exactly that check), and the required names set-up
// refuses to go without.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "main/run.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/modelprog.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

// Holders of wrong shapes, after the launcher's own.
const char WRONGWINDOW[] = R"(w_ns: BUILD_HOLDER natural string
w_nn: BUILD_HOLDER natural natural
)";

// An argument shape: its holder, and one holder for each of its checks,
// from the outside in, that fails exactly that one.
struct WindowShape {
  const char* holder;
  std::vector<const char*> failing;
};
const WindowShape W = {"window", {"natural"}};
const WindowShape WN = {"window_natural", {"window", "w_nn", "window_string"}};
const WindowShape WS = {"window_string", {"window", "w_ns", "window_natural"}};

struct WindowName {
  const char* name;
  const WindowShape* shape;
  const char* value;       // null for a method
  const char* wrongvalue;  // a value holder that fails the value check
  bool isstatic;
  int line;
};

const WindowName NAMES[] = {
    {"Window_Flags", &W, "natural", "string", true, 951},
    {"Window_IdleSteps", &W, "natural", "string", true, 959},
    {"Window_CloseAll", &W, "bool", "natural", true, 967},
    {"Window_Hidden", &W, "bool", "natural", false, 975},
    {"Window_Title", &W, "string", "natural", false, 982},
    {"Window_Text", &W, "string", "natural", false, 989},
    {"Window_InformativeText", &W, "string", "natural", false, 996},
    {"Window_DetailedText", &W, "string", "natural", false, 1003},
    {"Window_ButtonText", &WN, "string", "natural", false, 1010},
    {"Window_Style", &W, "string", "natural", false, 1019},
    {"Window_Content", &W, "control", "natural", false, 1026},
    {"Window_Icon", &W, "string", "natural", false, 1035},
    {"Window_CloseMessage", &W, "window", "natural", false, 1042},
    {"Window_MenuBar", &W, "menu", "natural", true, 1049},
    {"Window_ToolBar", &W, "menu", "natural", true, 1057},
    {"Window_OtherToolBars", &WN, "menu", "natural", true, 1065},
    {"Window_ContextMenu", &W, "menu", "natural", true, 1075},
    {"Window_BigToolBar", &W, "bool", "natural", false, 1083},
    {"Window_LeftStatus", &W, "control", "natural", true, 1090},
    {"Window_RightStatus", &W, "control", "natural", true, 1098},
    {"Window_Modified", &W, "bool", "natural", false, 1106},
    {"Window_Maximum", &W, "natural", "string", false, 1113},
    {"Window_Value", &W, "natural", "string", false, 1120},
    {"Window_CloseRequested", &WS, nullptr, nullptr, false, 1127},
    {"Window_Idle", &WN, nullptr, nullptr, false, 1135},
};

struct WindowCheck {
  std::string name;
  std::string object;
  int line;
};

std::vector<WindowCheck> Checks() {
  std::vector<WindowCheck> checks;
  for (const WindowName& n : NAMES) {
    auto object = [&](const std::string& holder, const std::string& value) {
      return n.value ? "(NULL_COLUMN " + holder + " " + value + ")" : "(NULL_METHOD " + holder + ")";
    };
    const std::string value = n.value ? n.value : "";
    int line = n.line;
    for (const char* failing : n.shape->failing) checks.push_back({n.name, object(failing, value), line++});
    if (n.wrongvalue) checks.push_back({n.name, object(n.shape->holder, n.wrongvalue), line++});
    if (n.isstatic)
      checks.push_back({n.name, "(FREE_COLUMN " + object(n.shape->holder, value) + " \"Stored\")", line++});
  }
  return checks;
}

// The launcher with name bound to object instead (its own binding, if any,
// left out) and the wrong holders.
std::string Rebound(const std::string& name, const std::string& object) {
  return LauncherRebound(WRONGWINDOW, name, object);
}

class WindowLoadTest : public CommandLineTest, public testing::WithParamInterface<WindowCheck> {};

TEST_P(WindowLoadTest, EachTypingCheckHasItsOwnLine) {
  const WindowCheck& check = GetParam();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Rebound(check.name, check.object)));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  const std::string error = "Error #6wi" + std::to_string(check.line) + "\n";
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
      },
      testing::KilledBySignal(SIGABRT), error);
}

INSTANTIATE_TEST_SUITE_P(Binders, WindowLoadTest, testing::ValuesIn(Checks()),
                         [](const testing::TestParamInfo<WindowCheck>& info) {
                           return std::to_string(info.param.line);
                         });

class WindowSetupTest : public CommandLineTest {};

// Every shape the launcher declares binds and sets up windowless; a
// required name left out ends set-up with a warning naming it; the
// optional ones may be left out or declared.
TEST_F(WindowSetupTest, SetUpRefusesAProgramWithoutARequiredName) {
  struct Case {
    const char* leftout;
    const char* added;
    const char* missing;  // null: set-up goes through
  };
  const Case cases[] = {
      {"", "", nullptr},
      {"", "bind \"Window_ButtonText\" (NULL_COLUMN window_natural string)\n"
           "bind \"Window_OtherToolBars\" (NULL_COLUMN window_natural menu)\n"
           "bind \"Window_DetailedText\" (NULL_COLUMN window string)\n"
           "bind \"Window_Style\" (NULL_COLUMN window string)\n",
       nullptr},
      {"Window_Flags", "", "Window_Flags"},
      {"Window_Value", "", "Window_Value"},
      {"Window_CloseRequested", "", "Window_CloseRequested"},
      {"Window_Idle", "", "Window_Idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.leftout) + " " + c.added);
    std::string text = LauncherProgram(13, c.added, "(NULL_METHOD global)");
    if (*c.leftout) {
      size_t at = text.find("bind \"" + std::string(c.leftout) + "\" ");
      ASSERT_NE(at, std::string::npos);
      text.erase(at, text.find('\n', at) + 1 - at);
    }
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
    unlink(PathOf("warnings.log").c_str());
    if (c.missing) {
      ModelProgram_SetupEnds("Error #6wi1145\n");
      EXPECT_THAT(LoggedWarnings(), testing::Contains("Window::Setup - the program declares no \"" +
                                                      std::string(c.missing) + "\""));
    } else {
      ModelProgram_SetupEnds("");
    }
  }
}

}  // namespace
