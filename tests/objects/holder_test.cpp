// Holder objects: kind tests and typing answers, pair names, the variant
// holder's descendants and ranks, and the Depletable registry.
#include "objects/holder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/conholdr.h"
#include "objects/freeho.h"
#include "objects/gloholdr.h"
#include "objects/numberho.h"
#include "objects/stringho.h"
#include "objects/virtuaho.h"
#include "support/pools.h"

namespace {

using testing::ElementsAre;
using testing::KilledBySignal;

using HolderTest = FrameTest;

TEST_F(HolderTest, KindTestsAndNames) {
  GlobalHolder g;
  BoolHolder b;
  ConstantHolder n;
  NumberHolder x;
  StringHolder s;
  FreeHolder f("Customer");
  VirtualHolder v("Shape");
  BuildHolder p{Re<Holder>(n), Re<Holder>(s)};
  struct Row {
    Holder* holder;
    const char* name;
    const char*
        answers;  // G global, C changable, U natural, B bool, N number, S string, I indexed, V virtual
  };
  const Row rows[] = {
      {&g, "#global", "G"},  {&b, "#bool", "B"},
      {&n, "#natural", "U"}, {&x, "#number", "N"},
      {&s, "#string", "S"},  {&f, "Customer", "C"},
      {&v, "Shape", "V"},    {&p, "#product(#natural,#string)", "I"},
  };
  // Each holder gets the letters of its yes answers, in a fixed order, so one compare checks all
  // eight tests.
  for (const Row& row : rows) {
    Holder& h = *row.holder;
    std::string answers;
    if (h.Global()) answers += 'G';
    if (h.Changable()) answers += 'C';
    if (h.IsNatural()) answers += 'U';
    if (h.IsBool()) answers += 'B';
    if (h.IsNumber()) answers += 'N';
    if (h.IsString()) answers += 'S';
    if (h.IsIndexed()) answers += 'I';
    if (h.IsVirtual()) answers += 'V';
    EXPECT_EQ(answers, row.answers) << row.name;
    EXPECT_STREQ(h.GetName(), row.name);
    EXPECT_FALSE(h.IsRecursive());
    EXPECT_EQ(static_cast<Object&>(h).ToHolder(), &h);
    // Holders other than pairs are their own head and tail; the pair answers with its parts below.
    if (&h != &p) {
      EXPECT_TRUE(h.HeadType() == Re<Holder>(h));
      EXPECT_TRUE(h.TailType() == Re<Holder>(h));
    }
  }
  EXPECT_TRUE(p.HeadType() == Re<Holder>(n));
  EXPECT_TRUE(p.TailType() == Re<Holder>(s));
  // Pairs nest.
  BuildHolder nn{Re<Holder>(n), Re<Holder>(n)};
  BuildHolder nested{Re<Holder>(nn), Re<Holder>(b)};
  // Each part's full name is nested inside the outer name.
  EXPECT_STREQ(nested.GetName(), "#product(#product(#natural,#natural),#bool)");
  BuildHolder ss{Re<Holder>(s), Re<Holder>(s)};
  EXPECT_STREQ(ss.GetName(), "#product(#string,#string)");
}

TEST_F(HolderTest, VariantDescendantsAreRankedByName) {
  StringHolder s;
  ConstantHolder n;
  GlobalHolder g;
  VirtualHolder v("Shape");
  // Codes follow declaration order: circle 0, box 1, bo 2, the next name 3, the second box 4.
  v.Inherit("circle", Re<Holder>(n));
  v.Inherit("box", Re<Holder>(s));
  v.Inherit("bo", Re<Holder>(g));
  v.Inherit("\xC3\xA9t\xC3\xA9", Re<Holder>(g));  // a byte above 0x7F sorts last
  v.Inherit("box", Re<Holder>(n));                // a second declaration of a name
  // DescendantCode gives the first declaration of a name; the second box is reached only by its
  // code 4, as DescendantType shows.
  EXPECT_EQ(v.DescendantCode("circle"), 0u);
  EXPECT_EQ(v.DescendantCode("box"), 1u);
  EXPECT_TRUE(v.DescendantType(1) == Re<Holder>(s));
  EXPECT_TRUE(v.DescendantType(4) == Re<Holder>(n));
  EXPECT_EQ(v.DescendantsCount(), 5u);
  // Ordered sorts the names bytewise and keeps duplicates.
  EXPECT_THAT(v.Ordered(), ElementsAre("bo", "box", "box", "circle", "\xC3\xA9t\xC3\xA9"));
  // A code's rank is its position in that sorted list, and a repeated name takes the position of
  // its first copy: circle at 3, both boxes at 1, bo at 0, the last name at 4.
  EXPECT_EQ(v.DescendantOrder(0), 3u);
  EXPECT_EQ(v.DescendantOrder(1), 1u);
  EXPECT_EQ(v.DescendantOrder(2), 0u);
  EXPECT_EQ(v.DescendantOrder(3), 4u);
  EXPECT_EQ(v.DescendantOrder(4), 1u);
}

TEST_F(HolderTest, RecursiveTypesAreFoundThroughPairsAndVariants) {
  ConstantHolder n;
  VirtualHolder list("List");
  BuildHolder cell{Re<Holder>(n), Re<Holder>(list)};
  list.Inherit("empty", Re<Holder>(n));
  EXPECT_FALSE(list.IsRecursive());
  list.Inherit("cell", Re<Holder>(cell));
  // cell holds list and list now holds cell, so each reaches itself.
  EXPECT_TRUE(list.IsRecursive());
  EXPECT_TRUE(cell.IsRecursive());
  VirtualHolder other("Other");
  other.Inherit("x", Re<Holder>(n));
  // A variant whose only descendant is natural reaches no loop.
  EXPECT_FALSE(other.IsRecursive());
}

using HolderDeathTest = HolderTest;

TEST_F(HolderDeathTest, OnlyVariantsHaveDescendants) {
  ConstantHolder n;
  // A holder that is not a variant aborts on every descendant query.
  EXPECT_EXIT(n.DescendantCode("x"), KilledBySignal(SIGABRT), "Error #7ho15");
  EXPECT_EXIT(n.DescendantType(0), KilledBySignal(SIGABRT), "Error #7ho18");
  EXPECT_EXIT(n.DescendantOrder(0), KilledBySignal(SIGABRT), "Error #7ho21");
  EXPECT_EXIT(n.DescendantsCount(), KilledBySignal(SIGABRT), "Error #7ho24");
  n.Inherit("x", Re<Holder>(n));  // a no-op
}

TEST_F(HolderDeathTest, VariantRefusals) {
  ConstantHolder n;
  VirtualHolder v("Shape");
  v.Inherit("circle", Re<Holder>(n));
  // No descendant is named square, and code 0 is the only one that exists.
  EXPECT_EXIT(v.DescendantCode("square"), KilledBySignal(SIGABRT), "Error #6vi29");
  EXPECT_EXIT(v.DescendantType(1), KilledBySignal(SIGABRT), "Error #7vi44");
  EXPECT_EXIT(v.DescendantOrder(1), KilledBySignal(SIGABRT), "Error #7vi58");
  EXPECT_EQ(v.DescendantsCount(), 1u);  // the ranks are fixed now
  // Each EXPECT_EXIT above ran its call in a child process, so in this process only
  // DescendantsCount has touched v before this Inherit.
  EXPECT_EXIT(v.Inherit("square", Re<Holder>(n)), KilledBySignal(SIGABRT), "Error #7vi36");
}

// A depletable that records the order of the calls.
std::vector<int> depleted;
struct TestDepletable : Depletable {
  explicit TestDepletable(int id) : id(id) {}
  void Deplete() override { depleted.push_back(id); }
  int id;
};

TEST_F(HolderTest, DepletablesAreDepletedInAddressOrder) {
  depleted.clear();
  // Called before the depletables are built, so the set they join exists.
  Depletable::Setup();
  std::vector<std::unique_ptr<TestDepletable>> all;
  for (int i = 0; i < 5; i++) all.push_back(std::make_unique<TestDepletable>(i));
  all.erase(all.begin() + 2);  // leaves the set with its destructor
  std::vector<int> expected;
  std::vector<TestDepletable*> byaddress;
  for (auto& d : all) byaddress.push_back(d.get());
  // The expected order is by address, not by id or by order of creation.
  std::sort(byaddress.begin(), byaddress.end());
  for (TestDepletable* d : byaddress) expected.push_back(d->id);
  Depletable::DepleteAll();
  EXPECT_EQ(depleted, expected);
  // A variant holder is one: it forgets its context holders.
  ConstantHolder n;
  VirtualHolder v("Shape");
  v.Inherit("a", Re<Holder>(n));
  depleted.clear();
  Depletable::DepleteAll();
  // v is depleted too but records nothing here; the four test depletables add one entry each.
  EXPECT_EQ(depleted.size(), 4u);
  // Depletion leaves v's descendants in place, so the code is still 0.
  EXPECT_EQ(v.DescendantCode("a"), 0u);
  Depletable::Shutdown();
  Depletable::DepleteAll();  // no set: nothing happens
  EXPECT_EQ(depleted.size(), 4u);
}

}  // namespace
