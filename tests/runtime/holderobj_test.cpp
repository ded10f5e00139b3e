// Holder objects make their run-times: once per holder, registered under
// the empty context, a pair's components first found or made, and installed
// run-times destroyed with the others at shut-down.
#include <gtest/gtest.h>

#include "holderfix.h"
#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/conholdr.h"
#include "objects/freeho.h"
#include "objects/gloholdr.h"
#include "objects/numberho.h"
#include "objects/stringho.h"
#include "runtime/bldholdr.h"
#include "runtime/freeho.h"

namespace {

using namespace holdertest;

// The tests below build bare holder objects, unlike the fixture's adaptors, and delete the
// run-times they make themselves.
class HolderObjectTest : public HolderTest {};

// Gives null when the holder's run-time is of another adaptor kind.
template <class Adaptor>
Adaptor* RunTimeOf(Holder& h) {
  return dynamic_cast<Adaptor*>(h.RunTime().Get());
}

TEST_F(HolderObjectTest, EachKindMakesItsRunTimeOnce) {
  GlobalHolder g;
  BoolHolder b;
  ConstantHolder n;
  NumberHolder x;
  StringHolder s;
  FreeHolder f("Customer");
  std::vector<HolderRunTime*> made;
  EXPECT_NE(RunTimeOf<GlobalHolder_Adaptor>(g), nullptr);
  EXPECT_NE(RunTimeOf<BoolHolder_Adaptor>(b), nullptr);
  EXPECT_NE(RunTimeOf<ConstantHolder_Adaptor>(n), nullptr);
  EXPECT_NE(RunTimeOf<NumberHolder_Adaptor>(x), nullptr);
  EXPECT_NE(RunTimeOf<StringHolder_Adaptor>(s), nullptr);
  EXPECT_NE(RunTimeOf<FreeHolder_Adaptor>(f), nullptr);
  // A second RunTime call returns the first pointer, and the count stays at one, so no new
  // run-time was made.
  for (Holder* h : std::initializer_list<Holder*>{&g, &b, &n, &x, &s, &f}) {
    HolderRunTime* first = h->RunTime().Get();
    EXPECT_EQ(h->RunTime().Get(), first);
    EXPECT_EQ(h->RunTimeCount(), 1u);
    made.push_back(first);
  }
  EXPECT_EQ(made[1]->Kind(), RK_BOOL);
  EXPECT_EQ(made[4]->Kind(), RK_STRING);
  for (HolderRunTime* r : made) delete r;
}

// The head's run-time existed before the pair and is reused. The tail's is made while the pair
// builds its own. The pair joins a natural 12 and true as "(12xtrue)".
TEST_F(HolderObjectTest, APairFindsOrMakesItsComponents) {
  ConstantHolder n;
  BoolHolder b;
  HolderRunTime* head = n.RunTime().Get();  // made before the pair
  BuildHolder p{Re<Holder>(n), Re<Holder>(b)};
  auto* pair = RunTimeOf<BuildHolder_Adaptor>(p);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->HeadHolder(), head);
  EXPECT_EQ(pair->TailHolder(), b.RunTime().Get());  // made for the pair
  EXPECT_EQ(
      Text(pair->CreateBuild(head->CreateNatural(12), pair->TailHolder()->CreateBool(true))->ToString()),
      "(12xtrue)");
  // The pair and its two components are three separate run-times, each deleted here.
  delete pair;
  delete head;
  delete b.RunTime().Get();
}

// Making a second adaptor for a holder that already has one ends the process with this error
// number.
TEST_F(HolderObjectTest, ASecondRunTimeForOneHolderIsFatal) {
  BoolHolder b;
  BoolHolder_Adaptor first(b);
  EXPECT_DEATH(BoolHolder_Adaptor second(b), "Error #7ru38");
}

}  // namespace
