// Loading on the real vyl: programs with every node kind and every reserved
// name load and the process ends cleanly, with the loader's warnings in
// warnings.log; inconsistent nodes, an enumerated bag keyed unlike its
// selector, a condition read on another holder's records and refused
// bindings end it with their reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "tierwriter.h"
#include "support/testpaths.h"

namespace {

using testing::HasSubstr;

// Fixture on TempDirTest: Load writes DEFAULT.tier into the test's own directory, empties
// errors.log and runs vyl windowless with "-current 0 BLIND", and Loaded reads the resulting
// VylRun.
class LoadVylTest : public TempDirTest {
 protected:
  // The load went through: the run ended cleanly, or the program was loaded
  // and then refused as a mismatch while its run-times were made.
  static bool Loaded(const VylRun& r) {
    // A clean end needs all three: a normal exit rather than a signal, code 0, and nothing in
    // errors.log. Otherwise the run counts only if it aborted, errors.log holds that report
    // prefix, and warnings.log shows the main run-time start, which proves the load had finished.
    if (r.exited && r.exitcode == 0 && r.errorslog.empty()) return true;
    // Loaded, then refused while its run-times were made: a program mismatch.
    return r.signal == SIGABRT && r.errorslog.find("Error #6") != std::string::npos &&
           r.warningslog.find("Run::RunIt - starting main runtime activations") != std::string::npos;
  }
  // checked defaults to true. Only the inconsistent-program rows pass false, together with their
  // "unchecked" header line.
  VylRun Load(const std::string& text, bool checked = true) {
    // EXPECT rather than ASSERT because ASSERT_* cannot be used in a function that returns a
    // value. A failed write is recorded, and vyl still runs on whatever file is there.
    EXPECT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text, checked));
    // Emptied before every run, so text left in the shared directory by an earlier program in the
    // same loop is not read as this run's report.
    WriteFileText(PathOf("errors.log"), "");
    return RunVyl(Dir(), {"-current", "0", "BLIND"});
  }
};

// Three sources must load: the shipped hello example, a version 12 prelude from TierWriter, and a
// program with raw bytes between its holders.
TEST_F(LoadVylTest, ProgramsLoad) {
  std::string example = ReadFileText(TestPaths_SourceDir() + "/examples/hello.txt");
  // Stops an unreadable example from being written as an empty program, which would show up as a
  // loader failure.
  ASSERT_FALSE(example.empty());
  const std::string programs[] = {
      example,
      "version 12\n" + TierWriter_Prelude(true),
      "prelude\nn: NATURAL_HOLDER\nraw 134\nraw 135\nraw 0\ns: STRING_HOLDER\nBUILD_HOLDER n s\n",
  };
  for (const std::string& program : programs) {
    VylRun r = Load(program);
    // On failure the program text and vyl's stderr are printed, so the failing source can be
    // identified.
    EXPECT_TRUE(Loaded(r)) << program << r.err;
  }
}

// One node of every kind, an intersection and a range query.
const char* const EVERYKIND = R"(version 13
prelude
g: GLOBAL_HOLDER
b: BOOL_HOLDER
n: NATURAL_HOLDER
x: NUMBER_HOLDER
s: STRING_HOLDER
f: FREE_HOLDER "Customer"
v: VIRTUAL_HOLDER "Shape"
fn: BUILD_HOLDER f n
ns: BUILD_HOLDER n s
c: NULL_COLUMN f n
fw: FORWARD_COLUMN f n
FORWARD_COLUMN_CONST f s
EXPORT_COLUMN c "Customer_Age"
IMPORT_COLUMN_WRITE c "Main" "Customer_Balance"
IMPORT_COLUMN_READ c "FILER" "Customer_Size"
SYSTEM_COLUMN g n "Run::Utilization"
SYSTEM_COLUMN_CONST g x "Number::Nothing"
SYSTEM_COLUMN_CONST ns x "Number::Placeholder"
SYSTEM_COLUMN_CONST (BUILD_HOLDER s s) b "String::Contains"
vc: VIRTUAL_COLUMN v n
VIRTUAL_COLUMN_CONST fn s
INHERIT_COLUMN v f "Square"
IMPLEMENT_COLUMN c vc "Square"
FORWARD_IMPLEMENT_COLUMN c fw
PRIVATE_COLUMN v "Square"
k: KEY_COLUMN_LEFT fn
t: KEY_COLUMN_RIGHT fn
DEREFERENCE_COLUMN k c
e: IS_EMPTY_COLUMN b c
CONDITIONAL_COLUMN e c fw
FREE_COLUMN c "Customer_Score"
NEST_COLUMN c fn
ENUMERATED_COLUMN c [c fw c]
self: SELF_COLUMN f
CONSTANT_COLUMN_BOOL_FALSE f b
CONSTANT_COLUMN_BOOL_TRUE f b
CONSTANT_COLUMN_NATURAL f n 7
CONSTANT_COLUMN_NUMBER f x -1.5
CONSTANT_COLUMN_STRING f s "text"
SELECT_COLUMN (BUILD_HOLDER n n) c c
SINGLETON_COLUMN f g
LESS_COLUMN b ns
EQUAL_COLUMN b c t
ELSE_COLUMN c fw
STORED_COLUMN c
RANDOM_COLUMN f x
RECNO_COLUMN s f
NEW_COLUMN f (NULL_COLUMN f s)
bag: NULL_BAG f n
xs: NULL_COLUMN n x
IS_BAG_EMPTY_COLUMN b bag
AGGREGATE_COLUMN bag xs "Sum"
SEARCH_COLUMN_ASC bag xs c self
SEEK_COLUMN_DESC bag xs c self
CONTAINS_COLUMN b bag c
CONTAINS_COLUMN_GROUP b bag c self
COUNT_COLUMN bag n
UNIQUE_COLUMN bag
fb: FORWARD_BAG f n
FORWARD_BAG_CONST f s
EXPORT_BAG bag "Customer_Orders"
IMPORT_BAG_WRITE f n "Main" "Customer_Lines"
IMPORT_BAG_READ f n "Archive" "Customer_Old"
vb: VIRTUAL_BAG v n
VIRTUAL_BAG_CONST (BUILD_HOLDER v n) s
IMPLEMENT_BAG bag vb "Square"
FORWARD_IMPLEMENT_BAG bag fb
DEREFERENCE_BAG k bag
CONDITIONAL_BAG e bag fb
FREE_BAG f n "Customer_Tags"
nest: NEST_BAG bag fn
ENUMERATED_BAG c [bag fb]
SELF_BAG f
CONSTANT_BAG c n
UNION_BAG nest bag
PROJECT_BAG bag xs
SEQUENCE_BAG [bag fb]
EQUAL_BAG bag xs (CONSTANT_COLUMN_STRING f x "__IN_INTERSECTION__") c
m: NULL_METHOD f
fm: FORWARD_METHOD f
EXPORT_METHOD m "Customer_Touch"
IMPORT_METHOD f "Main" "Customer_Send"
SYSTEM_METHOD f "Customer::Archive"
vm: VIRTUAL_METHOD v
IMPLEMENT_METHOD m vm "Square"
FORWARD_IMPLEMENT_METHOD m fm
DEREFERENCE_METHOD k m
CONDITIONAL_METHOD e m fm
SEQUENCE_METHOD [m fm]
REMOVE_METHOD bag c c
INSERT_METHOD bag c c
ASSIGN_METHOD c c c
NEW_DEREFERENCE_METHOD fn f m
BAG_METHOD bag m
p2: BUILD_HOLDER f x
right: NULL_BAG f s
left: NULL_BAG f s
r: DEREFERENCE_BAG (KEY_COLUMN_LEFT p2) right
pair: BUILD_HOLDER p2 s
ibag: NEST_BAG r pair
q: EQUAL_COLUMN b (KEY_COLUMN_RIGHT pair) (DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pair) (KEY_COLUMN_RIGHT p2))
w: CONDITIONAL_COLUMN q (CONSTANT_COLUMN_STRING pair s "__IN_INTERSECTION__") (NULL_COLUMN pair n)
ie: EQUAL_BAG ibag w (CONSTANT_COLUMN_STRING f s "__IN_INTERSECTION__") self
intersection: UNION_BAG (NEST_BAG left fn) (PROJECT_BAG ie (KEY_COLUMN_RIGHT pair))
a: FREE_HOLDER "Article"
pa: BUILD_HOLDER a n
nn: BUILD_HOLDER n n
rr: DEREFERENCE_BAG (SINGLETON_COLUMN a g) (NULL_BAG g n)
key: KEY_COLUMN_RIGHT pa
lo: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa) (NULL_COLUMN a n)
hi: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa) (NULL_COLUMN a n)
less: LESS_COLUMN b nn
w2: CONDITIONAL_COLUMN (DEREFERENCE_COLUMN (SELECT_COLUMN nn hi key) less) (NULL_COLUMN pa n) (CONSTANT_COLUMN_STRING pa n "__IN_RANGE__")
w1: CONDITIONAL_COLUMN (DEREFERENCE_COLUMN (SELECT_COLUMN nn key lo) less) (NULL_COLUMN pa n) w2
re: EQUAL_BAG (NEST_BAG rr (BUILD_HOLDER a n)) w1 (CONSTANT_COLUMN_STRING a s "__IN_RANGE__") (SELF_COLUMN a)
range: PROJECT_BAG re (KEY_COLUMN_RIGHT fn)
)";

// Beyond loading cleanly, warnings.log must carry four notes the loader writes for particular
// constructs in EVERYKIND.
TEST_F(LoadVylTest, EveryNodeKindLoads) {
  VylRun r = Load(EVERYKIND);
  EXPECT_TRUE(Loaded(r)) << r.err;
  // Comes from SYSTEM_COLUMN_CONST g x "Number::Nothing": the loader warns and puts a NullColumn
  // in its place instead of ending the load.
  EXPECT_THAT(r.warningslog,
              HasSubstr("System column of unknown type: Number::Nothing, using NullColumn instead"));
  EXPECT_THAT(r.warningslog, HasSubstr("Ephemeral EqualBag "));
  // The intersection and range notes are expected from the nodes built around the
  // "__IN_INTERSECTION__" and "__IN_RANGE__" constant strings.
  EXPECT_THAT(r.warningslog, HasSubstr("Parsing INTERSECTION "));
  EXPECT_THAT(r.warningslog, HasSubstr("Processing __IN_RANGE__ "));
}

// Each row is a program the loader must refuse: the same name bound twice, an unknown opcode, a
// reference to a node that made no object, an enumerated bag keyed on fn's naturals while one of
// its bags is on f, and a reserved name bound to a column it rejects.
TEST_F(LoadVylTest, InconsistentProgramsEndAtTheirReport) {
  struct Row {
    const char* program;
    const char* error;
    const char* warning;
  };
  const Row rows[] = {
      {"i: FREE_HOLDER \"Image\"\nbind \"Image\" i\nbind \"Image\" i\n", "Error #6ru98", nullptr},
      {"NATURAL_HOLDER\nraw 255 3 4\n", "Error #6lo60", "Loader - unknown opcode 255 at node 1"},
      {"n: NATURAL_HOLDER\nbind \"Pane\" n\nBUILD_HOLDER n ^1\n", "Error #6lo70",
       "Loader - node 2 refers to node 1, which made no object"},
      {"f: FREE_HOLDER \"Customer\"\nn: NATURAL_HOLDER\nfn: BUILD_HOLDER f n\n"
       "list: ENUMERATED_BAG (KEY_COLUMN_RIGHT fn) [(NULL_BAG fn n) (NULL_BAG f n)]\n",
       "Error #7en25", "Byte code wrong - EnumeratedBag - 6"},
      {"a: FREE_HOLDER \"Application\"\nn: NATURAL_HOLDER\n"
       "bind \"Application_ImageSectionCount\" (NULL_COLUMN a n)\n",
       "Error #6ru141", nullptr},
  };
  for (const Row& row : rows) {
    // Written with checked=false and an "unchecked" header, unlike Load's default, so the
    // inconsistent text reaches vyl as given.
    VylRun r = Load(std::string("unchecked\n") + row.program, false);
    // A refused load must abort rather than exit, and the same report must appear both in
    // errors.log and on stderr.
    EXPECT_FALSE(r.exited) << row.program;
    EXPECT_EQ(r.signal, SIGABRT) << row.program;
    EXPECT_THAT(r.errorslog, HasSubstr(row.error)) << row.program;
    EXPECT_THAT(r.err, HasSubstr(row.error)) << row.program;
    // Rows with a null warning check only the error report.
    if (row.warning) EXPECT_THAT(r.warningslog, HasSubstr(row.warning)) << row.program;
  }
}

// A conditional method whose condition column is a pair holder's, called on
// the application record: its condition was read on a record of the wrong
// kind, and the run died. The load refuses it before set-up.
TEST_F(LoadVylTest, AConditionOnAnotherHoldersRecordsEndsTheLoad) {
  // The condition column KEY_COLUMN_RIGHT gb belongs to the global/bool pair holder, but "main"
  // calls cm on the global record itself.
  VylRun r = Load(LauncherProgram(13, R"(gb: BUILD_HOLDER global bool
exit: SYSTEM_METHOD global "Toolkit::Exit"
cm: CONDITIONAL_METHOD (KEY_COLUMN_RIGHT gb) exit exit
)",
                                  "(SEQUENCE_METHOD [exit cm])"));
  EXPECT_FALSE(r.exited) << r.err;
  EXPECT_EQ(r.signal, SIGABRT) << r.err;
  EXPECT_THAT(r.errorslog, HasSubstr("Error #7lo202"));
  EXPECT_THAT(r.warningslog, HasSubstr("Byte code wrong - ConditionalMethod - "));
  // The absence of the run-time start line separates this refusal from the mismatch case that
  // Loaded accepts: here the load ends before set-up.
  EXPECT_THAT(r.warningslog, testing::Not(HasSubstr("Run::RunIt - starting main runtime activations")));
}

}  // namespace
