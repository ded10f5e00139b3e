// Bag kinds and group-reading columns of a written program: loaded from
// bytecode, their run-times built from the loaded objects, then read.
#include <gtest/gtest.h>

#include "bagkindfix.h"
#include "main/configra.h"
#include "main/run.h"
#include "objects/conbag.h"
#include "objects/conditba.h"
#include "objects/contaico.h"
#include "objects/derefeba.h"
#include "objects/enumerba.h"
#include "objects/isbageco.h"
#include "objects/nestba.h"
#include "objects/nullba.h"
#include "objects/selfba.h"
#include "objects/sequenba.h"
#include "objects/uniqueco.h"
#include "support/commandline.h"
#include "support/program.h"

namespace {

// The fixture loads a written program through Run and removes everything it built after each test.
class BagLoadTest : public KindTest {
 protected:
  // Run-times are deleted in reverse file order: all bags first, then columns, then holders. Only
  // objects whose run-time was created are touched, as counted by RunTimeCount. After that the
  // configuration is cleared and the loaded objects are released.
  void TearDown() override {
    for (size_t i = Run::Objects().size(); i-- > 0;)
      if (Bag* b = Run::Objects()[i]->ToBag(); b && b->RunTimeCount()) delete b->RunTime().Get();
    for (size_t i = Run::Objects().size(); i-- > 0;) {
      Object& o = *Run::Objects()[i];
      if (Column* c = o.ToColumn(); c && c->RunTimeCount()) delete c->RunTime().Get();
    }
    for (size_t i = Run::Objects().size(); i-- > 0;)
      if (Holder* h = Run::Objects()[i]->ToHolder(); h && h->RunTimeCount()) delete h->RunTime().Get();
    Configuration::ClearAll();
    Run::ReleaseObjects();
    KindTest::TearDown();
  }

  // The loaded objects of class T, in file order.
  template <class T>
  static std::vector<T*> All() {
    // A dynamic_cast keeps only the objects of class T, in the order Run::Objects holds them.
    std::vector<T*> found;
    for (const Re2<Object>& o : Run::Objects())
      if (T* t = dynamic_cast<T*>(o.Get())) found.push_back(t);
    return found;
  }
};

TEST_F(BagLoadTest, WrittenProgramReadsItsBags) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), R"(version 13
b: BOOL_HOLDER
n: NATURAL_HOLDER
nn: BUILD_HOLDER n n
self: SELF_COLUMN n
yes: CONSTANT_COLUMN_BOOL_TRUE n b
two: CONSTANT_COLUMN_NATURAL n n 2
upto: CONSTANT_BAG self n
one: SELF_BAG n
none: NULL_BAG n n
SEQUENCE_BAG [one upto]
DEREFERENCE_BAG two upto
CONDITIONAL_BAG yes one none
ENUMERATED_BAG two [none upto]
NEST_BAG upto nn
IS_BAG_EMPTY_COLUMN b none
IS_BAG_EMPTY_COLUMN b upto
UNIQUE_COLUMN one
UNIQUE_COLUMN upto
CONTAINS_COLUMN b upto two
CONTAINS_COLUMN_GROUP b upto self two
)"));
  // The command line names the current tier so that Run::Load reads the DEFAULT.tier just written.
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  Run::Load();
  // Every bag and column run-time is built before PrepareAll, so that all of them are prepared
  // together.
  for (const Re2<Object>& o : Run::Objects()) {
    if (Bag* bag = o->ToBag()) bag->RunTime();
    if (Column* column = o->ToColumn()) column->RunTime();
  }
  Preparable::PrepareAll();

  // The second loaded holder is n, the natural holder that every key is made from.
  HolderRunTime_Base& n = *All<Holder>()[1]->RunTime();
  auto walk = [&n](Bag* bag, Natural key) {
    return BagKindTest::Walk(*bag->RunTime().Get(), n.CreateNatural(key));
  };
  // upto counts up to the self column's value, so key 3 gives 1 2 3.
  ConstantBag* upto = All<ConstantBag>().at(0);
  EXPECT_EQ(walk(upto, 3), "1 2 3 -");
  EXPECT_EQ(walk(All<SelfBag>().at(0), 3), "3 -");
  EXPECT_EQ(walk(All<NullBag>().at(0), 3), "-");
  EXPECT_EQ(walk(All<SequenceBag>().at(0), 3), "1 2 3 -");
  // The reference is always 2, so every key reads upto at 2. The conditional is always true, so it
  // walks one, the key itself.
  EXPECT_EQ(walk(All<DereferenceBag>().at(0), 7), "1 2 -");
  EXPECT_EQ(walk(All<ConditionalBag>().at(0), 7), "7 -");
  // The selector 2 picks upto, the second bag in the list. The nest pairs key 2 with upto's group
  // at 2.
  EXPECT_EQ(walk(All<EnumeratedBag>().at(0), 4), "1 2 3 4 -");
  EXPECT_EQ(walk(All<NestBag>().at(0), 2), "2:1 2:2 -");

  // Each column value must come settled, at level 1.
  auto value = [&n](Column* column, Natural key) {
    Recno_Level got = column->RunTime().Get()->Get(n.CreateNatural(key));
    EXPECT_EQ(got.second.Get(), 1);
    return BagKindTest::Show(got.first);
  };
  std::vector<IsBagEmptyColumn*> empties = All<IsBagEmptyColumn>();
  // none is always empty. upto is non-empty at 3 and empty at 0, where the count is 0. A unique
  // column shows the only element, or null when the group holds two (upto at 2).
  EXPECT_EQ(value(empties.at(0), 3), "true");
  EXPECT_EQ(value(empties.at(1), 3), "false");
  EXPECT_EQ(value(empties.at(1), 0), "true");
  std::vector<UniqueColumn*> uniques = All<UniqueColumn>();
  EXPECT_EQ(value(uniques.at(0), 6), "6");
  EXPECT_EQ(value(uniques.at(1), 1), "1");
  EXPECT_EQ(value(uniques.at(1), 2), "-");
  std::vector<ContainsColumn*> contains = All<ContainsColumn>();
  // The looked-for value is always 2, which upto holds at key 2 but not at key 1. In the grouped
  // column, 2 is found at key 2 and 3 is not found at key 3.
  EXPECT_EQ(value(contains.at(0), 1), "false");
  EXPECT_EQ(value(contains.at(0), 2), "true");
  EXPECT_EQ(value(contains.at(1), 2), "true");
  EXPECT_EQ(value(contains.at(1), 3), "false");
}

}  // namespace
