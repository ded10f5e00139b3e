// The typing checks of the object constructors: every check fails alone in
// its own row, warnings first; the ephemeral marks of the query patterns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/cndcolum.h"
#include "objects/conholdr.h"
#include "objects/dercolum.h"
#include "objects/derefeba.h"
#include "objects/equalba.h"
#include "objects/equcolum.h"
#include "objects/gloholdr.h"
#include "objects/intersba.h"
#include "objects/projecba.h"
#include "objects/seekco.h"
#include "objects/sequenba.h"
#include "objects/stringho.h"
#include "runtime/shareabl.h"
#include "support/objkinds.h"
#include "support/pools.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::KilledBySignal;

class ConstructorTest : public FrameTest {
 protected:
  // Names columns c0, c1 and so on from the count, and keeps each in a unique_ptr so references
  // returned earlier stay valid as the vector grows; the arguments are the holder the column is on
  // and its type.
  TestColumn& C(Holder& on, Holder& type) {
    columns.push_back(std::make_unique<TestColumn>("c" + std::to_string(columns.size()), &on, &type));
    return *columns.back();
  }
  // The same for bags; the arguments are the key holder and the element holder.
  TestBag& B(Holder& key, Holder& element) {
    bags.push_back(std::make_unique<TestBag>("b" + std::to_string(bags.size()), &key, &element));
    return *bags.back();
  }
  // The pair holders below keep their names in the long-lived pool.
  struct PoolsFirst {
    // Members are built in declaration order, so the pools exist before range and pair below are
    // built.
    PoolsFirst() { StartPools(); }
  } poolsfirst;
  // Equal and conditional columns enter the registry of shareable columns.
  struct SharedOpen {
    SharedOpen() { Shareable::Start(); }
    // Members are destroyed in reverse order, so Stop runs only after the fixture's columns and
    // bags, and each test's own objects, are gone.
    ~SharedOpen() { Shareable::Stop(); }
  } sharedopen;
  GlobalHolder global;
  ConstantHolder natural;
  StringHolder string;
  BoolHolder boolean;
  // range pairs natural with natural, and pair pairs string with natural; pair's name appears in a
  // warning row below.
  BuildHolder range{Re<Holder>(natural), Re<Holder>(natural)};
  BuildHolder pair{Re<Holder>(string), Re<Holder>(natural)};
  std::vector<std::unique_ptr<TestColumn>> columns;
  std::vector<std::unique_ptr<TestBag>> bags;
};

TEST_F(ConstructorTest, WellTypedObjectsAnswerFromTheirParts) {
  TestColumn& row = C(natural, string);
  TestColumn& column = C(string, boolean);
  // The row's type, string, is the column's holder; the result takes the row's holder and the
  // column's type.
  DereferenceColumn dc(row, column, "7");
  EXPECT_TRUE(dc.TypeOf() == Re<Holder>(boolean));
  EXPECT_TRUE(dc.HolderOf() == Re<Holder>(natural));
  EXPECT_EQ(dc.ToDereference(), &dc);
  EXPECT_FALSE(dc.Static());
  row.isstatic = true;
  // After the row turns static, AlmostStatic holds, where Static was false before.
  EXPECT_TRUE(dc.AlmostStatic());
  // Only the row is reached directly.
  Column_Set reached;
  dc.DirectlyAccessible(reached);
  EXPECT_EQ(reached, (Column_Set{&dc, &row}));

  TestBag& source = B(string, natural);
  // The row's type, string, is the source's key; the result is on the row's holder and holds the
  // source's elements.
  DereferenceBag db(row, source, "8");
  EXPECT_TRUE(db.Base() == Re<Holder>(natural));
  EXPECT_TRUE(db.HolderOf() == Re<Holder>(natural));
  EXPECT_EQ(db.ToDereference(), &db);

  TestBag& left = B(natural, string);
  TestBag& right = B(natural, pair);
  // With false, the right element must be a pair whose head is the left element, here string; the
  // result holds those pairs.
  IntersectBag ib(left, right, false, "9");
  EXPECT_TRUE(ib.Base() == Re<Holder>(pair));
  EXPECT_TRUE(ib.HolderOf() == Re<Holder>(natural));

  // Both bags have key natural and element string; a single bag, or a mismatch in either holder,
  // stops the load, as rows se15 to se18 show.
  SequenceBag::Bags list{Re<Bag>(left), Re<Bag>(B(natural, string))};
  SequenceBag sb(list, "10");
  EXPECT_TRUE(sb.Base() == Re<Holder>(string));
  EXPECT_EQ(sb.bags.size(), 2u);

  TestColumn& function = C(string, boolean);
  // left holds strings and function is on string; the projection holds the function's type.
  ProjectBag pb(left, function, "11");
  EXPECT_TRUE(pb.Base() == Re<Holder>(boolean));
  EXPECT_EQ(pb.ToProject(), &pb);
  EXPECT_FALSE(pb.ephemeral);
  EXPECT_THAT(LoggedWarnings(), IsEmpty());
}

TEST_F(ConstructorTest, EqualBagsOverHeadsAndRanges) {
  // The source bag is keyed by strings and holds pairs (string, natural);
  // the order is the head: equal keys, or a range of two heads.
  TestBag& source = B(string, pair);
  // order is on the source's elements and has the key's type.
  TestColumn& order = C(pair, string);
  order.ishead = true;
  TestColumn& index = C(natural, string);
  // index and group share the holder natural and the key's type, string; group must be static.
  TestColumn& group = C(natural, string);
  group.isstatic = true;
  EqualBag equal(source, order, index, group, "12");
  EXPECT_TRUE(equal.SingleHead());
  EXPECT_TRUE(equal.HolderOf() == Re<Holder>(natural));
  EXPECT_TRUE(equal.Base() == Re<Holder>(pair));
  EXPECT_FALSE(equal.ephemeral);

  BuildHolder strings{Re<Holder>(string), Re<Holder>(string)};
  // Its type pairs two key types, the two ends of a range.
  TestColumn& ranged = C(natural, strings);
  ranged.constant = "__IN_RANGE__";
  // The marker constant on the index makes this a range lookup, so it is no longer one head and it
  // turns ephemeral.
  EqualBag inrange(source, order, ranged, group, "13");
  EXPECT_FALSE(inrange.SingleHead());
  EXPECT_TRUE(inrange.ephemeral);
  // The unchecked form marks itself too.
  index.constant = "__IN_INTERSECTION__";
  // The six-argument form takes the base as given; index is passed as order though it is no head,
  // which the five-argument form refuses, as the tailorder row shows.
  EqualBag direct(source, index, index, group, Re<Holder>(pair), "14");
  EXPECT_TRUE(direct.ephemeral);
  // The marker must match whole: this string lacks the last two underscores, so nothing is marked.
  index.constant = "__IN_RANGE";
  EqualBag other(source, index, index, group, Re<Holder>(pair), "15");
  EXPECT_FALSE(other.ephemeral);
  // Only constructions that turned ephemeral warn, one line each with the kind and the name.
  EXPECT_THAT(LoggedWarnings(), ElementsAre("Ephemeral EqualBag 13", "Ephemeral EqualBag 14"));
}

TEST_F(ConstructorTest, ProjectionsOfQueryPatternsAreEphemeral) {
  TestBag& source = B(natural, string);
  TestColumn& left = C(string, string);
  TestColumn& right = C(string, string);
  TestColumn& then = C(string, natural);
  EqualColumn test(Re<Holder>(boolean), left, right, "20");
  // pick is a conditional whose condition is the equality of left and right.
  ConditionalColumn pick(test, then, then, "21");
  right.constant = "__IN_INTERSECTION__";
  // The marker is read when the projection is built, so changing right after pick was made still
  // counts.
  ProjectBag marked(source, pick, "22");
  EXPECT_TRUE(marked.ephemeral);
  right.constant = "x";
  ProjectBag plain(source, pick, "23");
  // An ordinary constant on the right leaves nothing to mark.
  EXPECT_FALSE(plain.ephemeral);
  // The marker on the left side, or a condition that is no equality, does not count.
  left.constant = "__IN_RANGE__";
  ProjectBag leftside(source, pick, "24");
  EXPECT_FALSE(leftside.ephemeral);
  ConditionalColumn notequal(left, then, then, "25");
  ProjectBag noequality(source, notequal, "26");
  EXPECT_FALSE(noequality.ephemeral);
  EXPECT_THAT(LoggedWarnings(), ElementsAre("Ephemeral ProjectBag 22"));
}

TEST_F(ConstructorTest, SeekColumnsWarnOfUnoptimizedPositions) {
  TestBag& bag = B(natural, string);
  TestColumn& order = C(string, string);
  TestColumn& position = C(natural, natural);
  struct Row {
    Holder* on;
    bool self;
    bool warns;
  };
  BuildHolder stringnatural{Re<Holder>(string), Re<Holder>(natural)};
  BuildHolder naturalstring{Re<Holder>(natural), Re<Holder>(string)};
  // Only a self group on natural, or on the pair of string then natural, draws a warning; a group
  // that is not self, the reversed pair or plain string draw none.
  const Row rows[] = {{&natural, true, true},
                      {&natural, false, false},
                      {&stringnatural, true, true},
                      {&naturalstring, true, false},
                      {&string, true, false}};
  int n = 30;
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    TestColumn& group = C(*row.on, natural);
    group.isself = row.self;
    std::string name = std::to_string(n++);
    // Built and dropped in each pass; any warning is written while it is being built.
    SeekColumn seek(bag, order, true, position, group, Re<Holder>(), name);
    EXPECT_TRUE(seek.TypeOf() == Re<Holder>(string));
    // The warning carries the seek's name and the name of the group's holder.
    if (row.warns)
      expected.push_back("Suspected unoptimized SeekColumn " + name + " holder " + row.on->GetName());
  }
  EXPECT_EQ(LoggedWarnings(), expected);
}

using ConstructorDeathTest = ConstructorTest;

// One row per check: the construction that fails exactly there, the fatal
// line and the warnings written before it.
TEST_F(ConstructorDeathTest, EachCheckStopsTheLoadAtItsLine) {
  struct Row {
    const char* error;
    std::function<void()> make;
    std::vector<std::string> warnings;
  };
  TestColumn& stringrow = C(natural, string);
  TestColumn& onnatural = C(natural, boolean);
  TestBag& keyedbystring = B(string, natural);
  TestBag& left = B(natural, string);
  TestBag& otherkey = B(string, string);
  TestBag& otherbase = B(natural, natural);
  TestBag& pairs = B(natural, pair);
  // Its elements are pairs of naturals, whose head does not match left's strings.
  TestBag& naturalpairs = B(natural, range);
  // Equal bag operands: source keyed by strings with pair elements.
  TestBag& source = B(string, pair);
  TestColumn& order = C(pair, string);
  order.ishead = true;
  TestColumn& index = C(natural, string);
  TestColumn& group = C(natural, string);
  group.isstatic = true;
  // Like group but not static, which row eq36 refuses.
  TestColumn& dynamicgroup = C(natural, string);
  TestColumn& orderonstring = C(string, string);
  orderonstring.ishead = true;
  TestColumn& groupofnatural = C(natural, natural);
  groupofnatural.isstatic = true;
  TestColumn& indexonstring = C(string, string);
  TestColumn& indexnatural = C(natural, natural);
  BuildHolder stringnatural{Re<Holder>(string), Re<Holder>(natural)};
  BuildHolder naturalstring{Re<Holder>(natural), Re<Holder>(string)};
  // indexhead's type starts with natural and indextail's ends with natural; a range index needs
  // both parts to be strings, as ranged shows above.
  TestColumn& indexhead = C(natural, naturalstring);
  TestColumn& indextail = C(natural, stringnatural);
  TestColumn& tailorder = C(pair, string);
  TestColumn& projector = C(string, boolean);
  // one holds a single bag, keys differ in key holder, and bases differ in element holder.
  SequenceBag::Bags one{Re<Bag>(left)}, keys{Re<Bag>(left), Re<Bag>(otherkey)},
      bases{Re<Bag>(left), Re<Bag>(otherbase)};

  // Each row changes one operand of a well-typed construction; the first, for one, passes a row of
  // type bool to a bag keyed by string.
  const Row rows[] = {
      {"Error #6de14", [&] { DereferenceBag(onnatural, keyedbystring, "1"); }, {}},
      {"Error #6in16", [&] { IntersectBag(left, otherkey, true, "2"); }, {}},
      {"Error #6in18", [&] { IntersectBag(left, otherbase, true, "3"); }, {}},
      {"Error #6in20", [&] { IntersectBag(left, otherbase, false, "4"); }, {}},
      {"Error #6in21", [&] { IntersectBag(left, naturalpairs, false, "5"); }, {}},
      {"Error #6eq36", [&] { EqualBag(source, order, index, dynamicgroup, "6"); }, {}},
      {"Error #6eq38", [&] { EqualBag(source, orderonstring, index, group, "7"); }, {}},
      {"Error #6eq39", [&] { EqualBag(source, order, index, groupofnatural, "8"); }, {}},
      {"Error #6eq40", [&] { EqualBag(source, order, indexonstring, group, "9"); }, {}},
      {"Error #6eq42", [&] { EqualBag(source, order, indexnatural, group, "10"); }, {}},
      {"Error #6eq43", [&] { EqualBag(source, order, indexhead, group, "11"); }, {}},
      {"Error #6eq44", [&] { EqualBag(source, order, indextail, group, "12"); }, {}},
      {"Error #6eq46", [&] { EqualBag(source, tailorder, index, group, "13"); }, {}},
      {"Error #6de21",
       [&] { DereferenceColumn(stringrow, onnatural, "14"); },
       {"DereferenceColumn 14", "c->holder #natural ", "r->type #string"}},
      {"Error #6pr25",
       [&] { ProjectBag(pairs, projector, "15"); },
       {"ProjectBag 15 bag.base (#product(#string,#natural)) != function.holder (#string)"}},
      {"Error #6se15", [&] { SequenceBag(one, "16"); }, {}},
      {"Error #6se17", [&] { SequenceBag(keys, "17"); }, {}},
      {"Error #6se18", [&] { SequenceBag(bases, "18"); }, {}},
  };
  for (const Row& row : rows) {
    // Empties the log so that LoggedWarnings sees only this row's lines.
    WriteFileText(PathOf("warnings.log"), "");
    // The construction runs in a child process; the warnings it wrote before aborting stay in the
    // file that the parent reads next. Each failure is tagged with its row's error.
    EXPECT_EXIT(row.make(), KilledBySignal(SIGABRT), row.error) << row.error;
    EXPECT_EQ(LoggedWarnings(), row.warnings) << row.error;
  }
}

}  // namespace
