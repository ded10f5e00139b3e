// The menus' reserved names at load time and set-up: every typing check of
// the binders over the real loader (one row per check, each failing exactly
// that check), the "Menu" holder known once bound, and the required names
// set-up refuses to go without.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "main/run.h"
#include "render/menu.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/modelprog.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

// A holder of the wrong shape, after the launcher's own.
const char WRONG[] = "menu_bool: BUILD_HOLDER menu bool\n";

// The model program (menus are naturals) with name bound to object
// instead.
std::string Rebound(const std::string& name, const std::string& object) {
  // The wrong holder is declared in every rebound program, so that rows can use the menu_bool
  // type.
  return ModelProgram_Rebound(WRONG, name, object);
}

// One check: the reserved name, the object bound to it instead, and the number the load error is
// expected to carry.
struct Check {
  const char* name;
  const char* object;
  int line;
};

// One row per check, in the order the binders make them.
const Check CHECKS[] = {
    {"Menu_ItemCount", "(NULL_COLUMN natural natural)", 707},
    {"Menu_ItemCount", "(NULL_COLUMN menu bool)", 708},
    {"Menu_ItemAt", "(NULL_COLUMN menu menu)", 714},
    {"Menu_ItemAt", "(NULL_COLUMN natural_natural menu)", 715},
    {"Menu_ItemAt", "(NULL_COLUMN menu_bool menu)", 716},
    {"Menu_ItemAt", "(NULL_COLUMN menu_natural natural)", 717},
    {"Menu_Separator", "(NULL_COLUMN natural bool)", 723},
    {"Menu_Separator", "(NULL_COLUMN menu natural)", 724},
    {"Menu_Separator", "(FREE_COLUMN (NULL_COLUMN menu bool) \"Stored\")", 725},
    {"Menu_DontCommit", "(NULL_COLUMN natural bool)", 731},
    {"Menu_DontCommit", "(NULL_COLUMN menu string)", 732},
    {"Menu_DontCommit", "(FREE_COLUMN (NULL_COLUMN menu bool) \"Stored\")", 733},
    {"Menu_Text", "(NULL_COLUMN natural string)", 739},
    {"Menu_Text", "(NULL_COLUMN menu natural)", 740},
    {"Menu_Visible", "(NULL_COLUMN natural bool)", 746},
    {"Menu_Visible", "(NULL_COLUMN menu natural)", 747},
    {"Menu_ToolTip", "(NULL_COLUMN natural string)", 753},
    {"Menu_ToolTip", "(NULL_COLUMN menu bool)", 754},
    {"Menu_Help", "(NULL_COLUMN natural string)", 760},
    {"Menu_Help", "(NULL_COLUMN menu natural)", 761},
    {"Menu_Enabled", "(NULL_COLUMN natural bool)", 767},
    {"Menu_Enabled", "(NULL_COLUMN menu natural)", 768},
    {"Menu_IsDefault", "(NULL_COLUMN natural bool)", 774},
    {"Menu_IsDefault", "(NULL_COLUMN menu string)", 775},
    {"Menu_Checked", "(NULL_COLUMN natural bool)", 781},
    {"Menu_Checked", "(NULL_COLUMN menu natural)", 782},
    {"Menu_Shortcut", "(NULL_COLUMN natural string)", 788},
    {"Menu_Shortcut", "(NULL_COLUMN menu natural)", 789},
    {"Menu_File", "(NULL_COLUMN natural string)", 795},
    {"Menu_File", "(NULL_COLUMN menu bool)", 796},
    {"Menu_Submenu", "(NULL_COLUMN natural bool)", 802},
    {"Menu_Submenu", "(NULL_COLUMN menu natural)", 803},
    {"Menu_Submenu", "(FREE_COLUMN (NULL_COLUMN menu bool) \"Stored\")", 804},
    {"Menu_Consume", "(NULL_METHOD natural)", 810},
};

// Parameterised over CHECKS, so each row runs as its own test.
class MenuLoadTest : public CommandLineTest, public testing::WithParamInterface<Check> {};

// Writes the model program with one name rebound and expects loading to die with that row's error.
// For the first row, "Menu_ItemCount" bound to (NULL_COLUMN natural natural), the expected text is
// "Error #6me707\n".
TEST_P(MenuLoadTest, EachTypingCheckHasItsOwnLine) {
  const Check& check = GetParam();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Rebound(check.name, check.object)));
  ModelProgram_LoadDies("Error #6me" + std::to_string(check.line) + "\n");
}

// Each test is named after its row's line value. Test names must be unique, and every line value
// in CHECKS is distinct.
INSTANTIATE_TEST_SUITE_P(Binders, MenuLoadTest, testing::ValuesIn(CHECKS),
                         [](const testing::TestParamInfo<Check>& info) {
                           return std::to_string(info.param.line);
                         });

class MenuSetupTest : public CommandLineTest {};

// Runs in a child process through EXPECT_EXIT, so Start and Load leave the test process alone.
// Exit code 2 means a null holder already counted as a menu before set-up; 3 means an after-set-up
// check failed.
TEST_F(MenuSetupTest, MenusAreKnownOnlyOnceBound) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ModelProgram_Source()));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  // After loading, the "Menu" holder and ItemAt's value type must count as menus. ItemCount's
  // value type and ItemAt's holder must not.
  EXPECT_EXIT(
      {
        Holder* none = nullptr;
        bool before = Menu::IsMenu(Re<Holder>::Of(none));
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
        bool after = Menu::IsMenu(Menu_holder) && Menu::IsMenu(Menu_itematcolumn->TypeOf()) &&
                     !Menu::IsMenu(Menu_itemcountcolumn->TypeOf()) &&
                     !Menu::IsMenu(Menu_itematcolumn->HolderOf());
        _exit(before ? 2 : !after ? 3 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// A required name left unbound ends set-up with a warning naming it;
// "Menu_DontCommit" may be left out.
TEST_F(MenuSetupTest, SetUpRefusesAProgramWithoutARequiredName) {
  // Three required names and the one optional name, each removed in turn from a fresh copy of the
  // program.
  for (const char* leftout : {"Menu_Consume", "Menu_Help", "Menu_ItemAt", "Menu_DontCommit"}) {
    SCOPED_TRACE(leftout);
    std::string text = ModelProgram_Source();
    const std::string binding = "bind \"" + std::string(leftout) + "\" ";
    size_t at = text.find(binding);
    // Erases the whole binding line up to and including its newline. The assertion then confirms
    // no other binding of that name is left.
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    ASSERT_EQ(text.find(binding), std::string::npos);
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
    // Removes the previous log, so LoggedWarnings sees only this run's warnings.
    unlink(PathOf("warnings.log").c_str());
    const bool required = std::string(leftout) != "Menu_DontCommit";
    // A required name must end set-up with error 850. Leaving out "Menu_DontCommit" must end it
    // with no error text.
    ModelProgram_SetupEnds(required ? "Error #6me850\n" : "");
    if (required)
      EXPECT_THAT(LoggedWarnings(), testing::Contains("Menu::Setup - the program declares no \"" +
                                                      std::string(leftout) + "\""));
  }
}

}  // namespace
