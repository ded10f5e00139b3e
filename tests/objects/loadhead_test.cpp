// Stripping the leading head step of a dereference chain: a head row gives
// the chain's column back and makes nothing; every deeper level makes one
// "-HEAD" column, handed to the shell; anything but a dereference column
// ends the load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "objects/bldholdr.h"
#include "objects/conholdr.h"
#include "objects/dercolum.h"
#include "objects/keycol.h"
#include "objects/loader.h"
#include "objects/nulcolum.h"
#include "support/pools.h"

namespace {

using testing::ElementsAre;

std::vector<std::string> handed;

class LoadHeadTest : public FrameTest {
 protected:
  LoadHeadTest() {
    handed.clear();
    Loader::InstallShell(
        {[](Re2<Object> o) { handed.push_back(o->GetName()); }, nullptr, nullptr, nullptr, nullptr});
  }
  ~LoadHeadTest() override {
    for (Object* o : made) delete o;
  }
  template <class T>
  T& Make(T* object) {
    made.push_back(object);
    return *object;
  }
  // The pair holder keeps its name in the long-lived pool.
  struct PoolsFirst {
    PoolsFirst() { StartPools(); }
  } poolsfirst;
  ConstantHolder natural;
  BuildHolder pair{Re<Holder>(natural), Re<Holder>(natural)};
  std::vector<Object*> made;
};

TEST_F(LoadHeadTest, OneHeadColumnPerLevelBelowTheFirst) {
  KeyColumn& head = Make(new KeyColumn(pair, true, "head"));
  NullColumn& step = Make(new NullColumn(natural, natural, "step"));
  NullColumn& last = Make(new NullColumn(natural, natural, "last"));
  DereferenceColumn& one = Make(new DereferenceColumn(head, last, "one"));
  EXPECT_EQ(Loader_Head(one).Get(), &last);
  EXPECT_THAT(handed, ElementsAre());

  DereferenceColumn& inner = Make(new DereferenceColumn(head, step, "inner"));
  DereferenceColumn& middle = Make(new DereferenceColumn(inner, step, "middle"));
  DereferenceColumn& outer = Make(new DereferenceColumn(middle, last, "outer"));
  Re<Column> stripped = Loader_Head(outer);
  made.push_back(stripped.Get());
  EXPECT_THAT(handed, ElementsAre("middle-HEAD", "outer-HEAD"));
  DereferenceColumn* top = stripped->ToDereference();
  ASSERT_TRUE(top);
  EXPECT_STREQ(top->GetName(), "outer-HEAD");
  EXPECT_EQ(top->column.Get(), &last);
  ASSERT_TRUE(top->row->ToDereference());
  made.push_back(top->row.Get());
  EXPECT_EQ(top->row->ToDereference()->row.Get(), &step);
  EXPECT_EQ(top->row->ToDereference()->column.Get(), &step);
}

using LoadHeadDeathTest = LoadHeadTest;

TEST_F(LoadHeadDeathTest, OnlyDereferenceColumns) {
  KeyColumn& head = Make(new KeyColumn(pair, true, "head"));
  EXPECT_EXIT(Loader_Head(head), testing::KilledBySignal(SIGABRT), "Error #7lo1291\n");
}

}  // namespace
