// The controls' reserved names at load time and set-up: every typing check
// of the binders over the real loader (one row per check, each a one-object
// change failing exactly that check), the shapes that bind, the required
// names set-up refuses to go without, and the alternatives that stand in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "main/run.h"
#include "render/control.h"
#include "render/control_state.h"
#include "runtime/methhook.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/modelprog.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

// Holders of wrong shapes, after the launcher's own.
const char WRONG[] = R"(xnn: BUILD_HOLDER natural_natural natural
csn: BUILD_HOLDER control_string natural
ns: BUILD_HOLDER natural string
sn: BUILD_HOLDER string natural
nns: BUILD_HOLDER natural_natural string
css: BUILD_HOLDER control_string string
nr: BUILD_HOLDER natural row
n_nn: BUILD_HOLDER natural natural_natural
c_sn: BUILD_HOLDER control sn
c_ns: BUILD_HOLDER control ns
xnnn: BUILD_HOLDER xnn natural
csnn: BUILD_HOLDER csn natural
cnsn: BUILD_HOLDER control_natural_string natural
cnns: BUILD_HOLDER control_natural_natural string
)";

// An argument shape: the launcher's holder of that shape, and one holder
// for each of its checks, from the outside in, that fails exactly that one.
struct Shape {
  const char* holder;
  std::vector<const char*> failing;
};
const Shape C = {"control", {"natural"}};
const Shape CN = {"control_natural", {"control", "natural_natural", "control_string"}};
const Shape CNN = {"control_natural_natural", {"control", "control_natural", "xnn", "csn", "control_natural_string"}};
const Shape CNNN = {"control_natural_natural_natural",
                    {"control", "control_natural", "control_natural_natural", "xnnn", "csnn", "cnsn", "cnns"}};
const Shape CS = {"control_string", {"control", "ns", "control_natural"}};
const Shape CNS = {"control_natural_string", {"control", "control_string", "nns", "css", "control_natural_natural"}};
const Shape C2 = {"control_natural2", {"control", "control_natural", "n_nn", "c_sn", "c_ns"}};
const Shape CR = {"control_row", {"control", "nr", "control_natural"}};

// A reserved name: its shape, its value holder and one that fails (none
// for a method or an unchecked value), whether it must be static, and the
// line of its first check.
struct Name {
  const char* name;
  const Shape* shape;
  const char* value;
  const char* wrongvalue;
  bool isstatic;
  int line;
};

const Name NAMES[] = {
    {"Control_XMinSize", &C, "natural", "bool", false, 10792},
    {"Control_YMinSize", &C, "natural", "bool", false, 10799},
    {"Control_XWeight", &C, "natural", "bool", false, 10806},
    {"Control_YWeight", &C, "natural", "bool", false, 10813},
    {"Control_Content", &C, "pane", "natural", false, 10820},
    {"Control_Content2", &C, "control", "natural", false, 10827},
    {"Control_Label", &C, "string", "bool", false, 10834},
    {"Control_Help", &C, "string", "bool", false, 10841},
    {"Control_ToolTip", &C, "string", "bool", false, 10848},
    {"Control_Enabled", &C, "bool", "natural", false, 10855},
    {"Control_Focusable", &C, "bool", "natural", false, 10862},
    {"Control_CustomTab", &C, "bool", "natural", false, 10869},
    {"Control_IsDefault", &C, "bool", "natural", false, 10876},
    {"Control_Type", &C, "natural", "bool", true, 10883},
    {"Control_Flags", &C, "natural", "bool", true, 10891},
    {"Control_Style", &C, "string", "bool", false, 10899},
    {"Control_Font", &C, "string", "bool", false, 10907},
    {"Control_Shortcut", &C, "string", "bool", true, 10915},
    {"Control_Icon", &C, "string", "bool", false, 10923},
    {"Control_Count", &C, "natural", "bool", false, 10930},
    {"Control_Count2", &C, "natural", "bool", false, 10937},
    {"Control_Active", &C, "natural", "bool", false, 10944},
    {"Control_CollapsibleAt", &CN, "bool", "natural", false, 10951},
    {"Control_IsHolidayAt", &CN, "bool", "natural", false, 10960},
    {"Control_MultiLineAt", &CN, "bool", "natural", false, 10969},
    {"Control_SizeHintAt", &CN, "natural", "bool", false, 10978},
    {"Control_HelpAt", &CN, "string", "bool", false, 10987},
    {"Control_LabelAt", &CN, "string", "bool", false, 10996},
    {"Control_ValueAt", &CN, "string", "bool", false, 11005},
    {"Control_ContentAt", &CN, "control", "natural", false, 11014},
    {"Control_PopUpEditorAt", &CN, "window", "control", false, 11023},
    {"Control_ContentAt2", &C2, "control", "natural", false, 11032},
    {"Control_Header", &C, "row", "natural", true, 11043},
    {"Control_Empty", &C, "row", "natural", true, 11051},
    {"Control_RowAt", &CN, "row", "natural", false, 11059},
    {"Control_CanDropSelectionBefore", &CN, "bool", "natural", false, 11068},
    {"Control_CanDropBefore", &CNN, "bool", nullptr, false, 11077},
    {"Control_PositionAt", &CN, "natural", "bool", false, 11087},
    {"Control_CanReorderColumns", &C, "bool", "natural", false, 11096},
    {"Control_Menu", &CN, "menu", "window", false, 11103},
    {"Control_ShowHorizontalGrid", &C, "bool", "natural", false, 11112},
    {"Control_ShowVerticalGrid", &C, "bool", "natural", false, 11119},
    {"Control_CurrentRow", &C, "row", "variant", false, 11126},
    {"Control_CurrentColumn", &C, "natural", "bool", false, 11133},
    {"Control_XOffset", &C, "natural", "bool", false, 11140},
    {"Control_YOffset", &C, "natural", "bool", false, 11147},
    {"Control_CanToggleAt", &CN, "bool", "natural", false, 11154},
    {"Control_CanEditAt", &CN, "bool", "natural", false, 11163},
    {"Control_ConsumesEnter", &C, "bool", "natural", false, 11172},
    {"Control_ConsumesEscape", &C, "bool", "natural", false, 11179},
    {"Control_IsSortKeyDescending", &C, "bool", "natural", false, 11186},
    {"Control_SortKeyFor", &CR, "row", "control", false, 11193},
    {"Control_Selectable", &C, "bool", "natural", false, 11202},
    {"Control_Master", &C, "control", "row", true, 11209},
    {"Control_ScrollBarPolicy", &C, "natural", "bool", false, 11217},
    {"Control_Value", &C, "variant", "row", false, 11224},
    {"Control_MaxColumns", &C, "natural", "bool", false, 11231},
    {"Control_MaxRows", &C, "natural", "bool", false, 11238},
    {"Control_Consume", &CS, nullptr, nullptr, false, 11259},
    {"Control_SplitterMoved", &CNN, nullptr, nullptr, false, 11267},
    {"Control_ActiveChanged", &CN, nullptr, nullptr, false, 11277},
    {"Control_DropSelectionBefore", &CN, nullptr, nullptr, false, 11285},
    {"Control_DropBefore", &CNN, nullptr, nullptr, false, 11293},
    {"Control_DragMoveBefore", &CNN, nullptr, nullptr, false, 11303},
    {"Control_MovedAt", &CNN, nullptr, nullptr, false, 11313},
    {"Control_XOffsetChanged", &CN, nullptr, nullptr, false, 11323},
    {"Control_YOffsetChanged", &CN, nullptr, nullptr, false, 11331},
    {"Control_ToggleAt", &CN, nullptr, nullptr, false, 11339},
    {"Control_ClearCurrent", &C, nullptr, nullptr, false, 11347},
    {"Control_MakeCurrent", &CNN, nullptr, nullptr, false, 11353},
    {"Control_Select", &CNNN, nullptr, nullptr, false, 11363},
    {"Control_ClearValue", &C, nullptr, nullptr, false, 11375},
    {"Control_LeaveDrag", &C, nullptr, nullptr, false, 11381},
    {"Control_ChangeValue", &CN, nullptr, nullptr, false, 11387},
    {"Control_ChangeText", &CNS, nullptr, nullptr, false, 11395},
    {"Control_InsertRemove", &CNN, nullptr, nullptr, false, 11405},
};

// One check: the name, the object that fails it, the line of its report.
struct Check {
  std::string name;
  std::string object;
  int line;
};

std::vector<Check> Checks() {
  std::vector<Check> checks;
  for (const Name& n : NAMES) {
    const bool column = n.value != nullptr || std::string(n.name) == "Control_CanDropBefore";
    auto object = [&](const std::string& holder, const std::string& value) {
      return column ? "(NULL_COLUMN " + holder + " " + value + ")" : "(NULL_METHOD " + holder + ")";
    };
    const std::string value = n.value ? n.value : "bool";
    int line = n.line;
    for (const char* failing : n.shape->failing) checks.push_back({n.name, object(failing, value), line++});
    if (n.wrongvalue) checks.push_back({n.name, object(n.shape->holder, n.wrongvalue), line++});
    if (n.isstatic)
      checks.push_back(
          {n.name, "(FREE_COLUMN " + object(n.shape->holder, value) + " \"Stored\")", line++});
  }
  // The bags: their key, then their elements.
  for (auto [name, line] : {std::pair<const char*, int>{"Control_ExpandedRows", 11245}, {"Control_Rows", 11252}}) {
    checks.push_back({name, "(NULL_BAG natural row)", line});
    checks.push_back({name, "(NULL_BAG control natural)", line + 1});
  }
  return checks;
}

// The launcher with name bound to object instead (its own binding, if any,
// left out) and the wrong holders.
std::string Rebound(const std::string& name, const std::string& object) {
  return LauncherRebound(WRONG, name, object);
}

class ControlLoadTest : public CommandLineTest, public testing::WithParamInterface<Check> {};

TEST_P(ControlLoadTest, EachTypingCheckHasItsOwnLine) {
  const Check& check = GetParam();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Rebound(check.name, check.object)));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  const std::string error = "Error #6co" + std::to_string(check.line) + "\n";
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
      },
      testing::KilledBySignal(SIGABRT), error);
}

INSTANTIATE_TEST_SUITE_P(Binders, ControlLoadTest, testing::ValuesIn(Checks()),
                         [](const testing::TestParamInfo<Check>& info) { return std::to_string(info.param.line); });

class ControlSetupTest : public CommandLineTest {
 protected:
  // Writes text as the program of a windowless set-up (ModelProgram_SetupEnds).
  void Load(const std::string& text) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
    unlink(PathOf("warnings.log").c_str());
  }
};

// Shapes that bind: the grid cell's natural pair as the tail, the drop test
// with any value holder, both drop methods together.
TEST_F(ControlSetupTest, TheShapesThatBind) {
  const char* nodes[] = {
      "bind \"Control_CanDropBefore\" (NULL_COLUMN control_natural_natural string)\n",
      "bind \"Control_CanDropBefore\" (NULL_COLUMN control_natural_natural row)\n",
      "bind \"Control_DropBefore\" (NULL_METHOD control_natural_natural)\n",
  };
  for (const char* node : nodes) {
    SCOPED_TRACE(node);
    Load(LauncherProgram(13, node, "(NULL_METHOD global)"));
    ModelProgram_SetupEnds("");
  }
  // The grid cell's argument nests to the right, not to the left.
  Load(Rebound("Control_ContentAt2", "(NULL_COLUMN control_natural_natural control)"));
  ModelProgram_SetupEnds("Error #6co11033\n");
}

TEST_F(ControlSetupTest, TheHolderIsKnownOnlyOnceBound) {
  Load(LauncherProgram(13, "", "(NULL_METHOD global)"));
  EXPECT_EXIT(
      {
        Holder* none = nullptr;
        bool before = Control::IsControl(Re<Holder>::Of(none)) || Control::IsControl(Control_holder);
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
        bool after = Control::IsControl(Control_holder) && !Control::IsControl(Control_consumemethod->HolderOf());
        _exit(before ? 2 : !after ? 3 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// The module's hooks exist from set-up to shut-down only.
TEST_F(ControlSetupTest, TheHooksComeAndGoWithTheModule) {
  Load(LauncherProgram(13, "", "(NULL_METHOD global)"));
  EXPECT_EXIT(
      {
        auto installed = [] {
          return MethodRunTime_hooks.controlinupdate == &Control::InUpdate ||
                 MethodRunTime_hooks.controlempty == &Control::Empty ||
                 SystemMethod_controlhooks.postpone != nullptr ||
                 SystemViewColumn_controlhooks.width != nullptr || Control_state.foundry != nullptr;
        };
        Shareable::Start();
        Run::InstallHooks();
        Run::PutVersion(Run::Load() + 36);
        const bool before = installed() || Control::InUpdate();
        Run::Setup();
        const bool during = installed() && !Control::InUpdate() && Control::Empty();
        Run::Shutdown();
        const bool after = installed() || Control::InUpdate();
        _exit(before ? 2 : !during ? 3 : after ? 4 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// A required name left out ends set-up with a warning naming it; the drop
// method has its alternative; optional names may be left out.
TEST_F(ControlSetupTest, SetUpRefusesAProgramWithoutARequiredName) {
  struct Case {
    std::vector<std::string> leftout;
    const char* instead;
    const char* missing;  // null: set-up goes through
  };
  std::vector<std::string> all;
  for (const Name& n : NAMES) all.push_back(n.name);
  const Case cases[] = {
      {{"Control_Consume"}, "", "Control_Consume"},
      {{"Control_Type"}, "", "Control_Type"},
      {{"Control_Menu"}, "", "Control_Menu"},
      {{"Control_DropSelectionBefore"}, "", "Control_DropSelectionBefore"},
      {{"Control_DropSelectionBefore"}, "bind \"Control_DropBefore\" (NULL_METHOD control_natural_natural)\n",
       nullptr},
      // No control name at all: the holder is the first one missing.
      {all, "", "Control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftout.front() + " " + c.instead);
    std::string text = LauncherProgram(13, c.instead, "(NULL_METHOD global)");
    for (const std::string& name : c.leftout) {
      size_t at = text.find("bind \"" + name + "\" ");
      if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    }
    if (c.leftout.size() > 1) {
      ReplaceOnce(text, "bind \"Control\" control\n", "");
      // The windows' names refer to the control holder: they go too.
      for (size_t at; (at = text.find("bind \"Window_")) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    }
    Load(text);
    if (c.missing) {
      ModelProgram_SetupEnds("Error #6co11415\n");
      EXPECT_THAT(LoggedWarnings(), testing::Contains("Control::Setup - the program declares no \"" +
                                                      std::string(c.missing) + "\""));
    } else {
      ModelProgram_SetupEnds("");
    }
  }
}

}  // namespace
