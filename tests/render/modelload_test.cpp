// The item model's reserved names at load time and set-up: every typing
// check of the binders over the real loader (one row per check, each
// failing exactly that check), the required names set-up refuses to go
// without, and the alternatives that stand in for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "main/run.h"
#include "render/model.h"
#include "runtime/shareabl.h"
#include "support/commandline.h"
#include "support/modelprog.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

// Holders of the wrong shapes, after the launcher's own.
const char WRONG[] = R"(xnn: BUILD_HOLDER natural_natural natural
rbn: BUILD_HOLDER row_bool natural
rnb: BUILD_HOLDER row_natural bool
nr: BUILD_HOLDER natural row
nb: BUILD_HOLDER natural bool
bn: BUILD_HOLDER bool natural
n_nn: BUILD_HOLDER natural natural_natural
xn_nn: BUILD_HOLDER natural_natural natural_natural
rb_nn: BUILD_HOLDER row_bool natural_natural
rn_bn: BUILD_HOLDER row_natural bn
rn_nb: BUILD_HOLDER row_natural nb
xnnn: BUILD_HOLDER xnn natural
rbnn: BUILD_HOLDER rbn natural
rnbn: BUILD_HOLDER rnb natural
rnnb: BUILD_HOLDER row_natural_natural bool
)";

// The model program with name bound to object instead.
std::string Rebound(const std::string& name, const std::string& object) {
  // WRONG goes in with every rebinding, so an object in CHECKS may name any of its holders, such
  // as xnnn or rn_bn, besides the launcher's own shapes.
  return ModelProgram_Rebound(WRONG, name, object);
}

// One parameter of ModelLoadTest: the reserved name, the object it is bound to instead of its
// proper one, and the number its error message carries.
struct Check {
  const char* name;
  const char* object;
  // Appended to "Error #6mo" to make the message the load must die with, and also used as the
  // test's name, so no two rows of CHECKS may share it.
  int line;
};

// One row per check, in the order the binders make them.
const Check CHECKS[] = {
    {"Row_ValueAtFor", "(NULL_COLUMN natural variant)", 973},
    {"Row_ValueAtFor", "(NULL_COLUMN natural_natural variant)", 974},
    {"Row_ValueAtFor", "(NULL_COLUMN xnn variant)", 975},
    {"Row_ValueAtFor", "(NULL_COLUMN rbn variant)", 976},
    {"Row_ValueAtFor", "(NULL_COLUMN rnb variant)", 977},
    {"Row_ValueAtFor", "(NULL_COLUMN row_natural_natural natural)", 978},
    {"Variant_Type", "(NULL_COLUMN row natural)", 984},
    {"Variant_Type", "(NULL_COLUMN variant bool)", 985},
    {"Variant_Type", "(FREE_COLUMN (NULL_COLUMN variant natural) \"Stored\")", 986},
    {"Variant_String", "(NULL_COLUMN row string)", 992},
    {"Variant_String", "(NULL_COLUMN variant bool)", 993},
    {"Variant_String", "(FREE_COLUMN (NULL_COLUMN variant string) \"Stored\")", 994},
    {"Variant_Natural", "(NULL_COLUMN row natural)", 1000},
    {"Variant_Natural", "(NULL_COLUMN variant bool)", 1001},
    {"Variant_Natural", "(FREE_COLUMN (NULL_COLUMN variant natural) \"Stored\")", 1002},
    {"Variant_Bool", "(NULL_COLUMN row bool)", 1008},
    {"Variant_Bool", "(NULL_COLUMN variant natural)", 1009},
    {"Variant_Bool", "(FREE_COLUMN (NULL_COLUMN variant bool) \"Stored\")", 1010},
    {"Variant_Number", "(NULL_COLUMN row variant_number)", 1016},
    {"Variant_Number", "(NULL_COLUMN variant bool)", 1017},
    {"Variant_Number", "(FREE_COLUMN (NULL_COLUMN variant variant_number) \"Stored\")", 1018},
    {"Row_ChildAt", "(NULL_COLUMN row row)", 1024},
    {"Row_ChildAt", "(NULL_COLUMN natural_natural row)", 1025},
    {"Row_ChildAt", "(NULL_COLUMN row_bool row)", 1026},
    {"Row_ChildAt", "(NULL_COLUMN row_natural natural)", 1027},
    {"Row_ChildrenCount", "(NULL_COLUMN natural natural)", 1033},
    {"Row_ChildrenCount", "(NULL_COLUMN row bool)", 1034},
    {"Row_Selected", "(NULL_COLUMN natural bool)", 1040},
    {"Row_Selected", "(NULL_COLUMN row natural)", 1041},
    {"Row_SortKeyFor", "(NULL_COLUMN row row)", 1047},
    {"Row_SortKeyFor", "(NULL_COLUMN nr row)", 1048},
    {"Row_SortKeyFor", "(NULL_COLUMN row_natural row)", 1049},
    {"Row_SortKeyFor", "(NULL_COLUMN row_row natural)", 1050},
    {"Row_Draggable", "(NULL_COLUMN natural bool)", 1056},
    {"Row_Draggable", "(NULL_COLUMN row natural)", 1057},
    {"Row_CanDropSelectionBefore", "(NULL_COLUMN row bool)", 1063},
    {"Row_CanDropSelectionBefore", "(NULL_COLUMN natural_natural bool)", 1064},
    {"Row_CanDropSelectionBefore", "(NULL_COLUMN row_bool bool)", 1065},
    {"Row_CanDropSelectionBefore", "(NULL_COLUMN row_natural natural)", 1066},
    {"Row_CanDropBefore", "(NULL_COLUMN row bool)", 1072},
    {"Row_CanDropBefore", "(NULL_COLUMN natural_natural bool)", 1073},
    {"Row_CanDropBefore", "(NULL_COLUMN xnn bool)", 1074},
    {"Row_CanDropBefore", "(NULL_COLUMN rbn bool)", 1075},
    {"Row_CanDropBefore", "(NULL_COLUMN rnb bool)", 1076},
    {"Row_DisplayAtFor", "(NULL_COLUMN row pane)", 1082},
    {"Row_DisplayAtFor", "(NULL_COLUMN n_nn pane)", 1083},
    {"Row_DisplayAtFor", "(NULL_COLUMN row_natural_natural pane)", 1084},
    {"Row_DisplayAtFor", "(NULL_COLUMN xn_nn pane)", 1085},
    {"Row_DisplayAtFor", "(NULL_COLUMN rb_nn pane)", 1086},
    {"Row_DisplayAtFor", "(NULL_COLUMN rn_bn pane)", 1087},
    {"Row_DisplayAtFor", "(NULL_COLUMN rn_nb pane)", 1088},
    {"Row_DisplayAtFor", "(NULL_COLUMN row_natural_size natural)", 1089},
    {"Row_Expanded", "(NULL_COLUMN natural bool)", 1095},
    {"Row_Expanded", "(NULL_COLUMN row natural)", 1096},
    {"Row_Parent", "(NULL_COLUMN natural row)", 1102},
    {"Row_Parent", "(NULL_COLUMN row natural)", 1103},
    {"Row_ExpandedChildren", "(NULL_BAG natural row)", 1109},
    {"Row_ExpandedChildren", "(NULL_BAG row natural)", 1110},
    {"Row_Children", "(NULL_BAG natural row)", 1116},
    {"Row_Children", "(NULL_BAG row natural)", 1117},
    {"Row_Select", "(NULL_METHOD row)", 1123},
    {"Row_Select", "(NULL_METHOD row_natural)", 1124},
    {"Row_Select", "(NULL_METHOD row_natural_natural)", 1125},
    {"Row_Select", "(NULL_METHOD xnnn)", 1126},
    {"Row_Select", "(NULL_METHOD rbnn)", 1127},
    {"Row_Select", "(NULL_METHOD rnbn)", 1128},
    {"Row_Select", "(NULL_METHOD rnnb)", 1129},
    {"Row_Select1", "(NULL_METHOD row)", 1135},
    {"Row_Select1", "(NULL_METHOD natural_natural)", 1136},
    {"Row_Select1", "(NULL_METHOD row_bool)", 1137},
    {"Row_DropSelectionBefore", "(NULL_METHOD row)", 1149},
    {"Row_DropSelectionBefore", "(NULL_METHOD natural_natural)", 1150},
    {"Row_DropSelectionBefore", "(NULL_METHOD row_bool)", 1151},
    {"Row_MakeCurrent1", "(NULL_METHOD row)", 1195},
    {"Row_MakeCurrent1", "(NULL_METHOD natural_natural)", 1196},
    {"Row_MakeCurrent1", "(NULL_METHOD row_bool)", 1197},
    {"Row_Select2", "(NULL_METHOD natural)", 1143},
    {"Row_DropBefore", "(NULL_METHOD row)", 1157},
    {"Row_DropBefore", "(NULL_METHOD natural_natural)", 1158},
    {"Row_DropBefore", "(NULL_METHOD xnn)", 1159},
    {"Row_DropBefore", "(NULL_METHOD rbn)", 1160},
    {"Row_DropBefore", "(NULL_METHOD rnb)", 1161},
    {"Row_DragMoveBefore", "(NULL_METHOD row)", 1167},
    {"Row_DragMoveBefore", "(NULL_METHOD natural_natural)", 1168},
    {"Row_DragMoveBefore", "(NULL_METHOD xnn)", 1169},
    {"Row_DragMoveBefore", "(NULL_METHOD rbn)", 1170},
    {"Row_DragMoveBefore", "(NULL_METHOD rnb)", 1171},
    {"Row_MakeCurrent", "(NULL_METHOD row)", 1185},
    {"Row_MakeCurrent", "(NULL_METHOD natural_natural)", 1186},
    {"Row_MakeCurrent", "(NULL_METHOD xnn)", 1187},
    {"Row_MakeCurrent", "(NULL_METHOD rbn)", 1188},
    {"Row_MakeCurrent", "(NULL_METHOD rnb)", 1189},
    {"Row_SetExpanded", "(NULL_METHOD row)", 1177},
    {"Row_SetExpanded", "(NULL_METHOD nb)", 1178},
    {"Row_SetExpanded", "(NULL_METHOD row_natural)", 1179},
};

// Parameterised over Check, so each row of CHECKS becomes its own test.
class ModelLoadTest : public CommandLineTest, public testing::WithParamInterface<Check> {};

// The program differs from the model program in one binding alone, so the death message must name
// the one check that binding fails and no earlier one.
TEST_P(ModelLoadTest, EachTypingCheckHasItsOwnLine) {
  const Check& check = GetParam();
  // Rewritten for every parameter, so no rebinding carries over into the next row.
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Rebound(check.name, check.object)));
  // For the first row, Row_ValueAtFor bound to a natural-to-variant column, the load must end with
  // "Error #6mo973\n".
  ModelProgram_LoadDies("Error #6mo" + std::to_string(check.line) + "\n");
}

// Each instantiation is named by its number, so a failure reads as
// Binders/ModelLoadTest.EachTypingCheckHasItsOwnLine/973; gtest refuses duplicate names, which
// also keeps the numbers distinct.
INSTANTIATE_TEST_SUITE_P(Binders, ModelLoadTest, testing::ValuesIn(CHECKS),
                         [](const testing::TestParamInfo<Check>& info) {
                           return std::to_string(info.param.line);
                         });

class ModelSetupTest : public CommandLineTest {};

// Before the runtime starts, a null holder is neither row nor variant; after start and load, the
// bound row holder is a row, the variant holder a variant, and the variant holder is not a row.
TEST_F(ModelSetupTest, RowsAndVariantsAreKnownOnlyOnceBound) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ModelProgram_Source()));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  // The runtime start and load happen in a child process and leave the test process as it was; the
  // exit code tells which part failed: 2 if anything was known before start, 3 if a check after
  // load failed, 0 when all held.
  EXPECT_EXIT(
      {
        Holder* none = nullptr;
        bool before = Model::IsRow(Re<Holder>::Of(none)) || Model::IsVariant(Re<Holder>::Of(none));
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
        bool after = Model::IsRow(Model_rowholder) && Model::IsVariant(Model_variantholder) &&
                     !Model::IsRow(Model_variantholder);
        _exit(before ? 2 : !after ? 3 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// A required name left unbound ends set-up with a warning naming it; the
// drop names have their alternatives.
TEST_F(ModelSetupTest, SetUpRefusesAProgramWithoutARequiredName) {
  struct Case {
    // The reserved name whose binding line is cut out of the program.
    const char* leftout;
    // Extra bindings handed to ModelProgram_Source; empty for none.
    const char* instead;
    const char* missing;  // null: set-up goes through
  };
  // Row_Selected has no alternative; each drop name alone stops set-up, but goes through once its
  // Row_...Before alternative is bound.
  const Case cases[] = {
      {"Row_Selected", "", "Row_Selected"},
      {"Row_CanDropSelectionBefore", "", "Row_CanDropSelectionBefore"},
      {"Row_CanDropSelectionBefore", "bind \"Row_CanDropBefore\" (NULL_COLUMN row_natural_natural bool)\n",
       nullptr},
      {"Row_DropSelectionBefore", "", "Row_DropSelectionBefore"},
      {"Row_DropSelectionBefore", "bind \"Row_DropBefore\" (NULL_METHOD row_natural_natural)\n", nullptr},
  };
  for (const Case& c : cases) {
    // The same left-out name appears in two cases, so the trace adds the extra bindings to tell
    // them apart.
    SCOPED_TRACE(std::string(c.leftout) + " " + c.instead);
    std::string text = ModelProgram_Source(c.instead);
    std::string binding = "bind \"" + std::string(c.leftout) + "\" ";
    // If the source no longer bound the name, nothing would be cut and the case would not test
    // what it claims, so the assert stops it first.
    size_t at = text.find(binding);
    ASSERT_NE(at, std::string::npos);
    // Erases from the binding up to and including its newline: with the binding at 100 and its
    // newline at 140, 41 characters go.
    text.erase(at, text.find('\n', at) + 1 - at);
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
    // Removing the old log leaves LoggedWarnings with this case's warnings alone.
    unlink(PathOf("warnings.log").c_str());
    // A missing name must end set-up with "Error #6mo1300\n"; with the alternative bound, no error
    // output is expected.
    ModelProgram_SetupEnds(c.missing ? "Error #6mo1300\n" : "");
    // The error number is the same for every required name, so the warning is what shows which
    // name set-up found missing.
    if (c.missing)
      EXPECT_THAT(LoggedWarnings(), testing::Contains("Model::Setup - the program declares no \"" +
                                                      std::string(c.missing) + "\""));
  }
}

}  // namespace
