// The index-query idioms built by hand: unions over a fixed list of bags,
// intersections and ranges load their sorted-view equivalents with their
// derived objects and warnings; every rule of a matched idiom that a
// one-node change breaks ends the load at its own line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "main/configra.h"
#include "main/run.h"
#include "runtime/shareabl.h"
#include "support/loadprog.h"
#include "support/objprint.h"
#include "support/warnlog.h"
#include "tierwriter.h"

namespace {

using testing::ElementsAre;

class LoadQueryTest : public SharedLoadProgramTest {
 protected:
  // The objects whose names start with one of prefixes, in load order.
  static std::vector<std::string> Named(const std::string& pattern) {
    std::vector<std::string> lines;
    std::regex name(pattern);
    for (const Re2<Object>& o : Run::Objects())
      if (std::regex_match(o->GetName(), name)) lines.push_back(DescribeObject(*o));
    return lines;
  }
};

// Replaces the node labelled label by "label: node".
std::string Changed(std::string program, const std::string& label, const std::string& node) {
  size_t at = program.find("\n" + label + ": ");
  EXPECT_NE(at, std::string::npos) << label;
  size_t end = program.find('\n', at + 1);
  return program.replace(at + 1, end - at - 1, label + ": " + node);
}

const char* const HOLDERS = R"(version 13
g: GLOBAL_HOLDER
b: BOOL_HOLDER
n: NATURAL_HOLDER
x: NUMBER_HOLDER
s: STRING_HOLDER
f: FREE_HOLDER "Customer"
fn: BUILD_HOLDER f n
)";

// A union of a nest over a constant bag of count 3 with an enumerated bag
// of three dereference bags: through head columns, or through a column
// reached from a head column.
const char* const SEQUENCE = R"(
first: NULL_BAG f s
second: NULL_BAG f s
third: NULL_BAG f s
ff: NULL_COLUMN f f
count: CONSTANT_COLUMN_NATURAL f n 3
head: KEY_COLUMN_LEFT fn
tail: KEY_COLUMN_RIGHT fn
groups: NEST_BAG (CONSTANT_BAG count n) fn
d1: DEREFERENCE_BAG head first
d2: DEREFERENCE_BAG (DEREFERENCE_COLUMN head ff) second
d3: DEREFERENCE_BAG head third
lists: ENUMERATED_BAG tail [d1 d2 d3]
union: UNION_BAG groups lists
)";

TEST_F(LoadQueryTest, UnionOverAFixedListOfBags) {
  Program(std::string(HOLDERS) + SEQUENCE);
  Run::Load();
  // The "-DEREF" bag belongs to the sequence alone.
  EXPECT_THAT(Named("21(-.*)?"), ElementsAre("SequenceBag 21 bags=[7 21-DEREF 9]"));
  Program(Changed(std::string(HOLDERS) + SEQUENCE, "count", "CONSTANT_COLUMN_NATURAL f n 2"));
  Run::Load();
  EXPECT_THAT(Named("21(-.*)?"), ElementsAre("UnionBag 21 groups=15 lists=20"));
  // Not a nest bag as groups: a plain union whatever the lists are.
  Program(Changed(std::string(HOLDERS) + SEQUENCE, "groups", "NULL_BAG f fn"));
  Run::Load();
  EXPECT_THAT(Named("20(-.*)?"), ElementsAre("UnionBag 20 groups=14 lists=19"));
}

// An intersection: the union of a nest over the left bag with the tails of
// a projection of an equal bag marked "__IN_INTERSECTION__", whose bag is a
// nest over a dereference bag through a head column and whose order column
// compares the tail with the tail of the head.
const char* const INTERSECTION = R"(
p2: BUILD_HOLDER f x
right: NULL_BAG f s
left: NULL_BAG f s
reference: KEY_COLUMN_LEFT p2
r: DEREFERENCE_BAG reference right
pair: BUILD_HOLDER p2 s
bag: NEST_BAG r pair
headrow: KEY_COLUMN_LEFT pair
tailcolumn: KEY_COLUMN_RIGHT p2
xx: DEREFERENCE_COLUMN headrow tailcolumn
leftkey: KEY_COLUMN_RIGHT pair
q: EQUAL_COLUMN b leftkey xx
marked: CONSTANT_COLUMN_STRING pair s "__IN_INTERSECTION__"
none: NULL_COLUMN pair n
w: CONDITIONAL_COLUMN q marked none
index: CONSTANT_COLUMN_STRING f s "__IN_INTERSECTION__"
self: SELF_COLUMN f
e: EQUAL_BAG bag w index self
function: KEY_COLUMN_RIGHT pair
lists: PROJECT_BAG e function
groups: NEST_BAG left fn
union: UNION_BAG groups lists
)";

TEST_F(LoadQueryTest, Intersection) {
  Program(std::string(HOLDERS) + INTERSECTION);
  Run::Load();
  EXPECT_THAT(Named("28(-.*)?"), ElementsAre("IntersectBag 28 left=9 right=8 direct=1"));
  EXPECT_THAT(Warnings(), ElementsAre("Ephemeral EqualBag 24", "Parsing INTERSECTION 28"));
  // Groups that are not a nest bag: a plain union, marker or not.
  Program(Changed(std::string(HOLDERS) + INTERSECTION, "groups", "NULL_BAG f fn"));
  Run::Load();
  EXPECT_THAT(Named("28(-.*)?"), ElementsAre("UnionBag 28 groups=27 lists=26"));
  // The left side through a tail's head, over pairs headed by the left
  // elements: not direct.
  std::string program = std::string(HOLDERS) + INTERSECTION;
  program.replace(program.find("right: NULL_BAG f s\n"), 0, "sn: BUILD_HOLDER s n\n");
  program = Changed(program, "pair", "BUILD_HOLDER p2 sn");
  program = Changed(program, "leftkey", "DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT pair) (KEY_COLUMN_LEFT sn)");
  Program(Changed(program, "right", "NULL_BAG f sn"));
  Run::Load();
  EXPECT_THAT(Named("31(-.*)?"), ElementsAre("IntersectBag 31 left=10 right=9 direct=0"));
  // The lists a projection through a conditional that tests the order
  // column against the marker: the intersection, named with "-INTERSECT",
  // then the projection of its elements when the branch dereferences.
  program = std::string(HOLDERS) + INTERSECTION + R"(
rmark: CONSTANT_COLUMN_STRING pair s "__IN_INTERSECTION__"
none2: NULL_COLUMN pair s
choose: CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) function none2
union2: UNION_BAG groups (PROJECT_BAG bag choose)
)";
  Program(program);
  Run::Load();
  EXPECT_THAT(Named("34(-.*)?"), ElementsAre("IntersectBag 34-INTERSECT left=9 right=8 direct=1"));
  Program(Changed(program, "choose",
                  "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) "
                  "(DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT pair) (SELF_COLUMN s)) none2"));
  Run::Load();
  EXPECT_THAT(Named("37(-.*)?"), ElementsAre("IntersectBag 37-INTERSECT left=9 right=8 direct=1",
                                             "ProjectBag 37 bag=37-INTERSECT function=33 ephemeral=0"));
}

// A range query: a projection of the tails of an equal bag marked
// "__IN_RANGE__" whose order column says "key at or after lo and before hi"
// through two less tests over pairs of selected values.
const char* const RANGE = R"(
a: FREE_HOLDER "Article"
pa: BUILD_HOLDER a n
nn: BUILD_HOLDER n n
elements: NULL_BAG g n
single: SINGLETON_COLUMN a g
r: DEREFERENCE_BAG single elements
bag: NEST_BAG r (BUILD_HOLDER a n)
key: KEY_COLUMN_RIGHT pa
lo: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa) (NULL_COLUMN a n)
hi: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa) (NULL_COLUMN a n)
s1: SELECT_COLUMN nn key lo
s2: SELECT_COLUMN nn hi key
less: LESS_COLUMN b nn
l1: DEREFERENCE_COLUMN s1 less
l2: DEREFERENCE_COLUMN s2 less
marked: CONSTANT_COLUMN_STRING pa n "__IN_RANGE__"
null1: NULL_COLUMN pa n
null2: NULL_COLUMN pa n
w2: CONDITIONAL_COLUMN l2 null1 marked
w: CONDITIONAL_COLUMN l1 null2 w2
index: CONSTANT_COLUMN_STRING a s "__IN_RANGE__"
self: SELF_COLUMN a
e: EQUAL_BAG bag w index self
function: KEY_COLUMN_RIGHT fn
project: PROJECT_BAG e function
)";

TEST_F(LoadQueryTest, Range) {
  Program(std::string(HOLDERS) + RANGE);
  Run::Load();
  EXPECT_THAT(
      Named("36(-.*)?"),
      ElementsAre("BuildHolder 36-INDEXTYPE head=#natural tail=#natural",
                  "SelectColumn 36-NEWINDEX index=36-INDEXTYPE head=17 tail=20",
                  "EqualBag 36 bag=10 order=36-SELF index=36-NEWINDEX group=11 sortertype=- ephemeral=0"));
  EXPECT_THAT(Warnings(), ElementsAre("Ephemeral EqualBag 34", "Processing __IN_RANGE__ 36"));
}

// The same queries with a dereference as order column: the intersection
// tests the head of a selected pair, the range finds its group through the
// selected tail.
std::string DereferenceOrder(const std::string& program, bool intersection) {
  std::string out = program;
  if (intersection) {
    out = Changed(Changed(out, "q", "EQUAL_COLUMN b leftkey headrow"), "union", "NULL_BAG f s");
    out += R"(m2: BUILD_HOLDER n p2
m: BUILD_HOLDER m2 s
head2: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT m) (KEY_COLUMN_RIGHT m2)
tail2: KEY_COLUMN_RIGHT m
order: DEREFERENCE_COLUMN (SELECT_COLUMN pair head2 tail2) w
de: EQUAL_BAG bag order index self
dunion: UNION_BAG groups (PROJECT_BAG de function)
)";
  } else {
    out = Changed(Changed(out, "elements", "NULL_BAG g nn"), "project", "NULL_BAG f s");
    out += R"(qa: BUILD_HOLDER a nn
head3: KEY_COLUMN_LEFT qa
tail3: DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT qa) (KEY_COLUMN_LEFT nn)
order: DEREFERENCE_COLUMN (SELECT_COLUMN pa head3 tail3) w
de: EQUAL_BAG bag order index self
dproject: PROJECT_BAG de function
)";
  }
  return out;
}

// An intersection ordered through a dereference whose left side reaches the
// head of a tail: the right elements are pairs headed by the left ones.
std::string ThroughTail(const std::string& intersection) {
  return Changed(Changed(intersection, "union", "NULL_BAG f s"), "right", "NULL_BAG f (BUILD_HOLDER s n)") +
         R"(
bc: BUILD_HOLDER n s
ii: BUILD_HOLDER f bc
mm2: BUILD_HOLDER n f
mm: BUILD_HOLDER mm2 bc
q3: EQUAL_COLUMN b (DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT ii) (KEY_COLUMN_LEFT bc)) (KEY_COLUMN_LEFT ii)
w3: CONDITIONAL_COLUMN q3 (CONSTANT_COLUMN_STRING ii s "__IN_INTERSECTION__") (NULL_COLUMN ii n)
tail3: KEY_COLUMN_RIGHT mm
order3: DEREFERENCE_COLUMN (SELECT_COLUMN ii (DEREFERENCE_COLUMN (KEY_COLUMN_LEFT mm) (KEY_COLUMN_RIGHT mm2)) tail3) w3
tunion: UNION_BAG groups (PROJECT_BAG (EQUAL_BAG bag order3 index self) function)
)";
}

// The one-node changes of the matching programs above that break one rule,
// and the line each ends the load at.
struct Broken {
  const char* base;
  std::vector<std::pair<std::string, std::string>> changes;
  const char* error;
};

const char* const UNIONINTERSECTION = R"(
rmark: CONSTANT_COLUMN_STRING pair s "__IN_INTERSECTION__"
none2: NULL_COLUMN pair s
choose: CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) function none2
union2: UNION_BAG groups (PROJECT_BAG bag choose)
)";

const char* const PROJECTRANGE = R"(
rmark: CONSTANT_COLUMN_STRING pa n "__IN_RANGE__"
nullr: NULL_COLUMN pa n
choose: CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) (KEY_COLUMN_RIGHT pa) nullr
project2: PROJECT_BAG bag choose
)";

TEST_F(LoadQueryTest, QueriesOrderedThroughADereference) {
  Program(DereferenceOrder(std::string(HOLDERS) + INTERSECTION, true));
  Run::Load();
  EXPECT_THAT(Named("39(-.*)?"), ElementsAre("IntersectBag 39 left=9 right=8 direct=1"));
  Program(ThroughTail(std::string(HOLDERS) + INTERSECTION));
  Run::Load();
  EXPECT_THAT(Named("50(-.*)?"), ElementsAre("IntersectBag 50 left=10 right=9 direct=0"));
  Program(DereferenceOrder(std::string(HOLDERS) + RANGE, false));
  Run::Load();
  EXPECT_THAT(Named("45(-.*)?"),
              ElementsAre("BuildHolder 45-INDEXTYPE head=#natural tail=#natural",
                          "SelectColumn 45-NEWINDEX index=45-INDEXTYPE head=17 tail=20",
                          "EqualBag 45 bag=10 order=40 index=45-NEWINDEX group=11 sortertype=- ephemeral=0"));
}

using LoadQueryDeathTest = LoadQueryTest;

TEST_F(LoadQueryDeathTest, EveryRuleOfAMatchedIdiom) {
  std::string intersection = std::string(HOLDERS) + INTERSECTION;
  std::string unionintersection = intersection + UNIONINTERSECTION;
  std::string range = std::string(HOLDERS) + RANGE;
  std::string projectrange = range + PROJECTRANGE;
  std::string dintersection = DereferenceOrder(intersection, true);
  std::string drange = DereferenceOrder(range, false);
  std::string throughtail = ThroughTail(intersection);
  const Broken rows[] = {
      // The intersection behind a union.
      {"i", {{"self", "NULL_COLUMN f f"}}, "Error #7lo1460"},
      {"i", {{"bag", "NULL_BAG p2 pair"}}, "Error #7lo1372"},
      {"i", {{"r", "NULL_BAG p2 s"}}, "Error #7lo1374"},
      {"i", {{"reference", "NULL_COLUMN p2 f"}}, "Error #7lo1383"},
      {"i",
       {{"reference", "SELECT_COLUMN p2 (KEY_COLUMN_LEFT p2) (KEY_COLUMN_RIGHT p2)"},
        {"right", "NULL_BAG p2 s"}},
       "Error #7lo1386"},
      {"i",
       {{"reference",
         "SELECT_COLUMN p2 (DEREFERENCE_COLUMN (SELF_COLUMN p2) (KEY_COLUMN_LEFT p2)) "
         "(DEREFERENCE_COLUMN (SELF_COLUMN p2) (KEY_COLUMN_RIGHT p2))"},
        {"right", "NULL_BAG p2 s"}},
       "Error #7lo1387"},
      {"i", {{"e", "EQUAL_BAG bag none index self"}}, "Error #7lo1396"},
      {"i", {{"e", "EQUAL_BAG bag xx index self"}}, "Error #7lo1397"},
      {"i", {{"w", "CONDITIONAL_COLUMN q marked marked"}}, "Error #7lo1398"},
      {"i", {{"w", "CONDITIONAL_COLUMN q none none"}}, "Error #7lo1399"},
      {"i", {{"w", "CONDITIONAL_COLUMN leftkey marked none"}}, "Error #7lo1401"},
      {"i", {{"q", "EQUAL_COLUMN b leftkey leftkey"}}, "Error #7lo1405"},
      {"i", {{"xx", "DEREFERENCE_COLUMN (SELF_COLUMN p2) tailcolumn"}}, "Error #7lo1406"},
      {"i", {{"xx", "DEREFERENCE_COLUMN headrow (KEY_COLUMN_LEFT p2)"}}, "Error #7lo1407"},
      {"i", {{"leftkey", "KEY_COLUMN_LEFT pair"}}, "Error #7lo1411"},
      {"i", {{"leftkey", "DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pair) (KEY_COLUMN_LEFT p2)"}}, "Error #7lo1412"},
      {"i", {{"leftkey", "DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT pair) (NULL_COLUMN s x)"}}, "Error #7lo1413"},
      {"u", {{"choose", "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) function function"}}, "Error #6lo1468"},
      {"u",
       {{"choose", "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) (KEY_COLUMN_LEFT pair) none2"}},
       "Error #6lo1474"},
      {"u",
       {{"choose",
         "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) (DEREFERENCE_COLUMN (SELF_COLUMN pair) function) "
         "none2"}},
       "Error #6lo1475"},
      // The intersection ordered through a dereference.
      {"di", {{"q", "EQUAL_COLUMN b leftkey xx"}}, "Error #7lo1416"},
      {"di", {{"order", "DEREFERENCE_COLUMN (NULL_COLUMN m pair) w"}}, "Error #7lo1418"},
      {"di", {{"head2", "NULL_COLUMN m p2"}}, "Error #7lo1419"},
      {"di", {{"head2", "DEREFERENCE_COLUMN (NULL_COLUMN m m2) (KEY_COLUMN_RIGHT m2)"}}, "Error #7lo1420"},
      {"di", {{"head2", "DEREFERENCE_COLUMN (KEY_COLUMN_LEFT m) (NULL_COLUMN m2 p2)"}}, "Error #7lo1421"},
      {"di", {{"tail2", "NULL_COLUMN m s"}}, "Error #7lo1427"},
      {"di", {{"tail2", "DEREFERENCE_COLUMN (KEY_COLUMN_LEFT m) (NULL_COLUMN m2 s)"}}, "Error #7lo1428"},
      {"di", {{"tail2", "DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT m) (NULL_COLUMN s s)"}}, "Error #7lo1429"},
      {"di", {{"q", "EQUAL_COLUMN b (NULL_COLUMN pair s) headrow"}}, "Error #7lo1433"},
      {"di",
       {{"q", "EQUAL_COLUMN b (DEREFERENCE_COLUMN headrow (KEY_COLUMN_LEFT p2)) headrow"}},
       "Error #7lo1434"},
      {"di",
       {{"q", "EQUAL_COLUMN b (DEREFERENCE_COLUMN leftkey (NULL_COLUMN s s)) headrow"}},
       "Error #7lo1435"},
      {"dt", {{"tail3", "NULL_COLUMN mm bc"}}, "Error #7lo1436"},
      // The range ordered through a dereference.
      {"dr", {{"order", "DEREFERENCE_COLUMN (NULL_COLUMN qa pa) w"}}, "Error #6lo1344"},
      {"dr", {{"key", "NULL_COLUMN pa n"}}, "Error #6lo1348"},
      {"dr", {{"key", "DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa) (NULL_COLUMN a n)"}}, "Error #6lo1349"},
      {"dr", {{"tail3", "NULL_COLUMN qa n"}}, "Error #6lo1355"},
      {"dr", {{"head3", "NULL_COLUMN qa a"}}, "Error #6lo1361"},
      {"dr", {{"head3", "DEREFERENCE_COLUMN (SELF_COLUMN qa) (KEY_COLUMN_LEFT qa)"}}, "Error #6lo1362"},
      // The range behind a projection.
      {"r", {{"function", "KEY_COLUMN_LEFT fn"}}, "Error #6lo1529"},
      {"r", {{"self", "NULL_COLUMN a a"}}, "Error #6lo1530"},
      {"r", {{"bag", "NULL_BAG g n"}}, "Error #6lo1304"},
      {"r", {{"e", "EQUAL_BAG bag null1 index self"}}, "Error #6lo1307"},
      {"r", {{"e", "EQUAL_BAG bag lo index self"}}, "Error #6lo1308"},
      {"r", {{"w", "CONDITIONAL_COLUMN l1 key w2"}}, "Error #6lo1309"},
      {"r", {{"w", "CONDITIONAL_COLUMN l1 null2 null1"}}, "Error #6lo1311"},
      {"r", {{"w2", "CONDITIONAL_COLUMN l2 key marked"}}, "Error #6lo1312"},
      {"r", {{"w2", "CONDITIONAL_COLUMN l2 null1 null2"}}, "Error #6lo1313"},
      {"r", {{"w", "CONDITIONAL_COLUMN key null2 w2"}}, "Error #6lo1316"},
      {"r", {{"w2", "CONDITIONAL_COLUMN key null1 marked"}}, "Error #6lo1317"},
      {"r", {{"l1", "DEREFERENCE_COLUMN s1 (NULL_COLUMN nn b)"}}, "Error #6lo1318"},
      {"r", {{"l2", "DEREFERENCE_COLUMN s2 (NULL_COLUMN nn b)"}}, "Error #6lo1319"},
      {"r", {{"l1", "DEREFERENCE_COLUMN (NULL_COLUMN pa nn) less"}}, "Error #6lo1322"},
      {"r", {{"l2", "DEREFERENCE_COLUMN (NULL_COLUMN pa nn) less"}}, "Error #6lo1323"},
      {"r", {{"s2", "SELECT_COLUMN nn hi (KEY_COLUMN_RIGHT pa)"}}, "Error #6lo1324"},
      {"r", {{"s1", "SELECT_COLUMN nn key (NULL_COLUMN pa n)"}}, "Error #7lo1291"},
      {"r", {{"r", "NULL_BAG a g"}}, "Error #6lo1334"},
      {"r", {{"single", "FREE_COLUMN (SINGLETON_COLUMN a g) \"Article_Group\""}}, "Error #6lo1335"},
      {"r", {{"key", "NULL_COLUMN pa n"}}, "Error #6lo1355"},
      {"r", {{"key", "DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa) (NULL_COLUMN a n)"}}, "Error #6lo1356"},
      {"r", {{"key", "DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT pa) (NULL_COLUMN n n)"}}, "Error #6lo1357"},
      {"p",
       {{"choose", "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) (KEY_COLUMN_RIGHT pa) (KEY_COLUMN_RIGHT pa)"}},
       "Error #6lo1537"},
      {"p",
       {{"choose", "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) (KEY_COLUMN_LEFT pa) nullr"}},
       "Error #6lo1542"},
      {"p",
       {{"choose",
         "CONDITIONAL_COLUMN (EQUAL_COLUMN b w rmark) (DEREFERENCE_COLUMN (SELF_COLUMN pa) (KEY_COLUMN_RIGHT "
         "pa)) nullr"}},
       "Error #6lo1543"},
  };
  for (const Broken& row : rows) {
    std::string base = row.base;
    std::string program = base == "i"    ? intersection
                          : base == "u"  ? unionintersection
                          : base == "r"  ? range
                          : base == "di" ? dintersection
                          : base == "dr" ? drange
                          : base == "dt" ? throughtail
                                         : projectrange;
    for (const auto& [label, node] : row.changes) program = Changed(program, label, node);
    Program(program);
    EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), std::string(row.error) + "\n")
        << row.changes[0].first << ": " << row.changes[0].second;
  }
}

}  // namespace
