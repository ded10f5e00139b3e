// The bag kinds built from columns and other bags: constant, null, self,
// conditional, enumerated, dereference, nest and sequence bags, with their
// starts, cursors, parcels, levels, costs and marks.
#include <gtest/gtest.h>

#include "bagkindfix.h"
#include "objects/conbag.h"
#include "objects/conditba.h"
#include "objects/contaico.h"
#include "objects/derefeba.h"
#include "objects/enumerba.h"
#include "objects/nestba.h"
#include "objects/nullba.h"
#include "objects/selfba.h"
#include "objects/sequenba.h"

namespace {

using BagKindsTest = BagKindTest;

// A constant bag reads a count from its column for the key and yields the naturals 1 to that count
// in order, each walk string ending in "-". A count of 0 (key 2) and a missing count (key 3) both
// give an empty walk. Example: key 1 has count 5, so a start at 3 walks 3 4 5 and a start at 6
// finds nothing.
TEST_F(BagKindsTest, ConstantBagCountsFromTheStart) {
  MapPlan count;
  count.values = {{1, 5}, {2, 0}, {4, 14}};
  ConstantBag& bag = OwnBag(new ConstantBag(Re<Column>(Map(count)), Re<Holder>(*n), "c"));
  BagRunTime& rt = Rb(bag);
  // Both the element type and the key holder are the holder passed to the constructor, because a
  // count bag's elements are naturals of the key's own kind.
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  EXPECT_EQ(&rt.HolderOf(), &H(*n));
  struct Case {
    // A start of 0 makes Find get an empty Recno_Ref, so the walk begins at 1 and not at a natural
    // start.
    Natural key, start;  // start 0: none
    const char* walk;
  } cases[] = {{1, 0, "1 2 3 4 5 -"}, {1, 3, "3 4 5 -"}, {1, 5, "5 -"},  {1, 6, "-"},
               {2, 0, "-"},           {3, 0, "-"},       {4, 14, "14 -"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.start));
    EXPECT_EQ(Walk(rt, N(c.key), c.start ? N(c.start) : Recno_Ref()), c.walk);
  }
  // Empty answers come without a cursor, at the count's level.
  count.level = Level(-3);
  for (Natural key : {2, 3}) {
    BagRunTime_Found found = rt.Find(N(key), Recno_Ref());
    EXPECT_EQ(found.second, nullptr);
    EXPECT_EQ(found.first.second.Get(), -3);
  }
  // The level goes back to 1 so that the later checks read a settled count.
  count.level = Level(1);
  // A start within the set, then a jump.
  BagRunTime_Found found = rt.Find(N(1), N(3));
  EXPECT_EQ(Show(found.second->StepNext(N(5)).first), "5");
  EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "-");
  // Find hands its cursor to the caller, so each test deletes every cursor it receives.
  delete found.second;
  // There is no element 0: a start at natural 0 begins with 1.
  EXPECT_EQ(Walk(rt, N(1), Nat(*n, 0)), "1 2 3 4 5 -");
  // The largest count ends after its last natural, without wrapping to 0.
  count.values[5] = 0xFFFFFFFF;
  found = rt.Find(N(5), N(0xFFFFFFFE));
  EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "4294967295");
  EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "-");
  delete found.second;
  // A count changed under a live cursor is seen by the next Find only.
  found = rt.Find(N(1), Recno_Ref());
  count.values[1] = 2;
  EXPECT_EQ(Show(found.second->StepNext(N(4)).first), "4");
  delete found.second;
  EXPECT_EQ(Walk(rt, N(1)), "1 2 -");
}

// After some steps, a parcel holds the points that follow the current element, spaced by one more
// than the number of steps taken and not past the count. Example: from 1, two steps reach 3, and a
// spacing of 3 gives 6 9 12, since 15 is over 14. From 4, three steps reach 7 and a spacing of 4
// gives only 11. A cursor sitting at the last element (14) parcels nothing.
TEST_F(BagKindsTest, ConstantCursorParcelsByTheStrideWalked) {
  MapPlan count;
  count.values = {{1, 14}};
  BagRunTime& rt = Rb(OwnBag(new ConstantBag(Re<Column>(Map(count)), Re<Holder>(*n), "c")));
  struct Case {
    Natural start, steps;
    std::vector<std::string> parcel;
  } cases[] = {{1, 2, {"6", "9", "12"}},
               {1, 0, {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}},
               {4, 3, {"11"}},
               {14, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    BagRunTime_Found found = rt.Find(N(1), N(c.start));
    for (Natural i = 0; i < c.steps; i++) found.second->StepNext(Recno_Ref());
    EXPECT_EQ(Shown(found.second->LimitedParcel(Recno_Ref())), c.parcel);
    delete found.second;
  }
}

// The bag's maximum cost is the count column's cost (9), and FlagDependencies passes its mark (4)
// to that column once. With a static count column the bag itself becomes static and costs 0,
// whatever the column's cost.
TEST_F(BagKindsTest, ConstantBagCostsAndMarksItsCount) {
  MapPlan count;
  count.cost = Cost(9);
  MapColumn& column = Map(count);
  BagRunTime& rt = Rb(OwnBag(new ConstantBag(Re<Column>(column), Re<Holder>(*n), "c")));
  EXPECT_EQ(rt.GetMaxCost().Value(), 9u);
  rt.FlagDependencies(4);
  EXPECT_EQ(count.flagged, std::vector<uint32_t>{4});
  MapPlan fixed;
  fixed.cost = Cost(9);
  ConstantBag& still = OwnBag(new ConstantBag(Re<Column>(Map(fixed, true)), Re<Holder>(*n), "s"));
  EXPECT_TRUE(still.Static());
  EXPECT_EQ(Rb(still).GetMaxCost().Value(), 0u);
}

// A null bag answers every key with a null first element at level 1 and no cursor, at no cost. Its
// element type is the second holder (b) and its key holder is the first (n).
TEST_F(BagKindsTest, NullAndSelfBags) {
  BagRunTime& none = Rb(OwnBag(new NullBag(Re<Holder>(*n), Re<Holder>(*b), "z")));
  BagRunTime_Found found = none.Find(N(3), Recno_Ref());
  EXPECT_TRUE(found.first.first.IsNull());
  EXPECT_EQ(found.first.second.Get(), 1);
  EXPECT_EQ(found.second, nullptr);
  EXPECT_EQ(&none.TypeOf(), &H(*b));
  EXPECT_EQ(&none.HolderOf(), &H(*n));
  EXPECT_EQ(none.GetMaxCost().Value(), 0u);

  BagRunTime& self = Rb(OwnBag(new SelfBag(Re<Holder>(*n), "s")));
  struct Case {
    // A key of 0 makes Find get an empty key, and a start of 0 means no start.
    Natural key, start;  // 0: no record
    const char* first;
    bool cursor;
  } cases[] = {{5, 0, "5", true}, {5, 5, "5", true}, {5, 6, "-", false},
               {5, 2, "5", true}, {0, 0, "-", true}, {0, 2, "-", false}};
  // A self bag's group is just the key. A start at or below the key still finds the key, while a
  // start above it (6 over 5) finds nothing and returns no cursor. An empty key with no start
  // gives a null first element but still a cursor; with a start it gives no cursor.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.start));
    found = self.Find(c.key ? N(c.key) : Recno_Ref(), c.start ? N(c.start) : Recno_Ref());
    EXPECT_EQ(Show(found.first.first), c.first);
    EXPECT_EQ(found.first.second.Get(), 1);
    EXPECT_EQ(found.second != nullptr, c.cursor);
    // A one-element group has nothing to parcel, and the first step ends it.
    if (found.second && found.first.first) {
      EXPECT_TRUE(found.second->LimitedParcel(Recno_Ref()).empty());
      EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "-");
    }
    // The cursor that comes with a null first element is only deleted, never stepped.
    delete found.second;  // also the one beside a null first, never stepped
  }
}

// The condition column (of type b) holds true for key 1, false for key 2 and nothing for key 3.
// The chosen branch is walked at the same key, so key 1 reads the yes list and key 2 reads the no
// list.
TEST_F(BagKindsTest, ConditionalBagChoosesPerKey) {
  MapPlan condition;
  condition.values = {{1, 1}, {2, 0}};
  condition.level = Level(2);
  ListPlan yes, no;
  yes.sets[1] = {10, 11};
  yes.sets[2] = {12};
  no.sets[1] = {20};
  no.sets[2] = {21, 22};
  no.level = Level(3);
  ConditionalBag& bag = OwnBag(
      new ConditionalBag(Re<Column>(Map(condition, false, b)), Re<Bag>(List(yes)), Re<Bag>(List(no)), "if"));
  BagRunTime& rt = Rb(bag);
  EXPECT_EQ(Walk(rt, N(1)), "10 11 -");
  EXPECT_EQ(Walk(rt, N(2)), "21 22 -");
  EXPECT_EQ(Walk(rt, N(2), N(22)), "22 -");
  struct Case {
    const char* name;
    Natural key;
    Level condition;
    bool sliceoff;
    const char* first;
    int level;
  } cases[] = {
      {"true branch, levels absorbed", 1, Level(2), false, "10", 2},
      {"false branch keeps its deeper level", 2, Level(2), false, "21", 3},
      {"pending condition makes the answer pending", 1, Level(-2), false, "10", -2},
      {"null condition: its level, no branch", 3, Level(4), false, "-", 4},
      {"null condition with the slice off", 3, Level(4), true, "-", 4},
      {"the slice off before a branch", 1, Level(2), true, "-", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    condition.level = c.condition;
    // Branch Finds are counted before each case, so the check below proves that exactly one branch
    // was searched when an element came back and none otherwise.
    int finds = yes.finds + no.finds;
    // The slice is switched off only around this Find so that no later call sees it. With the
    // condition null, the answer still carries the condition's level 4, but with a branch pending
    // the answer is -1 with no branch searched.
    SliceOff(c.sliceoff);
    BagRunTime_Found found = rt.Find(N(c.key), Recno_Ref());
    SliceOff(false);
    EXPECT_EQ(Show(found.first.first), c.first);
    EXPECT_EQ(found.first.second.Get(), c.level);
    EXPECT_EQ(found.second != nullptr, *c.first != '-');
    EXPECT_EQ(yes.finds + no.finds - finds, *c.first != '-' ? 1 : 0);
    delete found.second;
  }
  // Deleting only the conditional cursor must also free the list cursor of the branch inside it,
  // so no list cursor is left alive.
  EXPECT_EQ(ListCursor::live, 0);
}

// The cost is the condition's cost plus the dearer branch's cost, with sums above 32 held at 32.
// Example: 3 + max(4, 9) = 12, and 2 + 40 = 42 gives 32. A condition costing 40 on its own gives
// 40.
TEST_F(BagKindsTest, ConditionalBagCostsItsConditionAndDearerBranch) {
  struct Case {
    uint32_t condition, yes, no, cost;
  } cases[] = {{3, 4, 9, 12}, {3, 9, 4, 12}, {31, 1, 0, 32}, {40, 1, 1, 40}, {2, 40, 1, 32}};
  for (const Case& c : cases) {
    MapPlan condition;
    condition.cost = Cost(c.condition);
    ListPlan yes, no;
    yes.cost = Cost(c.yes);
    no.cost = Cost(c.no);
    BagRunTime& rt = Rb(OwnBag(new ConditionalBag(Re<Column>(Map(condition, false, b)), Re<Bag>(List(yes)),
                                                  Re<Bag>(List(no)), "if")));
    EXPECT_EQ(rt.GetMaxCost().Value(), c.cost) << c.condition << " " << c.yes << " " << c.no;
    // One FlagDependencies call must reach the condition and both branches, each exactly once.
    rt.FlagDependencies(8);
    EXPECT_EQ(condition.flagged, std::vector<uint32_t>{8});
    EXPECT_EQ(yes.flagged, std::vector<uint32_t>{8});
    EXPECT_EQ(no.flagged, std::vector<uint32_t>{8});
  }
}

// The selector picks a bag from the list by a 1-based position. Key 5 (selector 1) reads the first
// list, and key 2 (selector 2) reads the second. Selector 0, selector 4 (past the three bags),
// selector 3 (a bag without a run-time) and a missing selector (key 6) all give an empty answer at
// level 1.
TEST_F(BagKindsTest, EnumeratedBagPassesTheChosenAnswerOn) {
  MapPlan selector;
  selector.values = {{1, 0}, {2, 2}, {3, 4}, {4, 3}, {5, 1}};
  selector.level = Level(-5);  // never read with a level
  ListPlan first, second;
  first.sets[5] = {1};
  second.sets[2] = {7, 8};
  second.level = Level(-4);
  second.cost = Cost(6);
  first.cost = Cost(2);
  NoRunTimeBag& missing = OwnBag(new NoRunTimeBag(*n, *n));
  EnumeratedBag::Bags list = {Re<Bag>(List(first)), Re<Bag>(List(second)), Re<Bag>(missing)};
  EnumeratedBag& bag = OwnBag(new EnumeratedBag(Re<Column>(Map(selector)), list, "e"));
  BagRunTime& rt = Rb(bag);
  struct Case {
    const char* name;
    Natural key;
    const char* walk;
    int level;
  } cases[] = {{"selector 2: the second bag, its level untouched", 2, "7 8 -", -4},
               {"selector 1", 5, "1 -", 1},
               {"selector 0", 1, "-", 1},
               {"selector beyond the list", 3, "-", 1},
               {"selector of a bag without a run-time", 4, "-", 1},
               {"no selector value", 6, "-", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BagRunTime_Found found = rt.Find(N(c.key), Recno_Ref());
    EXPECT_EQ(found.first.second.Get(), c.level);
    EXPECT_EQ(found.second != nullptr, *c.walk != '-');
    delete found.second;
    EXPECT_EQ(Walk(rt, N(c.key)), c.walk);
  }
  // The selector was only ever read through its static path, never through Get. That is why its
  // level of -5 never appears in an answer.
  EXPECT_EQ(selector.gets, 0);
  EXPECT_GT(selector.statics, 0);
  // The cost of 6 is that of the dearest bag (second 6 against first 2), and the selector adds
  // nothing. The mark reaches the second bag but not the selector.
  EXPECT_EQ(rt.GetMaxCost().Value(), 6u);
  rt.FlagDependencies(2);
  EXPECT_EQ(second.flagged, std::vector<uint32_t>{2});
  EXPECT_TRUE(selector.flagged.empty());
  // Static when every bag is, whatever the selector.
  ListPlan fixed;
  // A single static bag makes the enumerated bag static even though its selector column is not
  // static.
  EnumeratedBag::Bags statics = {Re<Bag>(List(fixed, true))};
  EXPECT_TRUE(EnumeratedBag(Re<Column>(Map(selector)), statics, "s").Static());
}

// The reference column maps each key to a source key, and the source's group at that key is
// walked. Key 1 refers to 7 and gives 1 2 3; key 2 refers to 8 and gives 4. A missing reference
// (key 3) gives its own level and no source search. The answer takes the higher level of the two,
// unless the reference is pending.
TEST_F(BagKindsTest, DereferenceBagReadsTheSourceAtTheReference) {
  MapPlan reference;
  reference.values = {{1, 7}, {2, 8}};
  ListPlan source;
  source.sets[7] = {1, 2, 3};
  source.sets[8] = {4};
  BagRunTime& rt = Rb(OwnBag(new DereferenceBag(Re<Column>(Map(reference)), Re<Bag>(List(source)), "d")));
  EXPECT_EQ(Walk(rt, N(1)), "1 2 3 -");
  EXPECT_EQ(Walk(rt, N(1), N(2)), "2 3 -");
  struct Case {
    const char* name;
    Natural key;
    Level reference, source;
    bool sliceoff;
    const char* first;
    int level;
  } cases[] = {
      {"levels absorbed", 2, Level(3), Level(2), false, "4", 3},
      {"pending reference, settled source", 2, Level(-2), Level(1), false, "4", -2},
      {"null reference: its level", 3, Level(5), Level(1), false, "-", 5},
      {"the slice off before the source", 1, Level(1), Level(1), true, "-", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reference.level = c.reference;
    source.level = c.source;
    SliceOff(c.sliceoff);
    BagRunTime_Found found = rt.Find(N(c.key), Recno_Ref());
    SliceOff(false);
    EXPECT_EQ(Show(found.first.first), c.first);
    EXPECT_EQ(found.first.second.Get(), c.level);
    EXPECT_EQ(found.second != nullptr, *c.first != '-');
    delete found.second;
  }
  // A walk keeps the source key it started with.
  reference.level = Level(1);
  source.level = Level(1);
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  reference.values[1] = 8;
  EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "2");
  delete found.second;
  EXPECT_EQ(Walk(rt, N(1)), "4 -");
}

// The cost is reference plus source, held at 32. Example: 3 + 4 = 7, 31 + 1 = 32, and 0 + 40 gives
// 32. A reference costing more than 31 (45) gives its own cost, and the source's cost is then
// never asked.
TEST_F(BagKindsTest, DereferenceBagCostsBothUnlessTheReferenceIsTooDear) {
  struct Case {
    uint32_t reference, source, cost;
  } cases[] = {{3, 4, 7}, {31, 1, 32}, {45, 2, 45}, {0, 40, 32}};
  for (const Case& c : cases) {
    MapPlan reference;
    reference.cost = Cost(c.reference);
    ListPlan source;
    source.cost = Cost(c.source);
    BagRunTime& rt = Rb(OwnBag(new DereferenceBag(Re<Column>(Map(reference)), Re<Bag>(List(source)), "d")));
    EXPECT_EQ(rt.GetMaxCost().Value(), c.cost);
    EXPECT_EQ(source.costs, c.reference > 31 ? 0 : 1);
  }
}

// A nest bag walks the source group at the key and yields each element paired with the key, shown
// as key:element. The start is a pair. A start at an earlier key allows every element, one at a
// later key allows none, and one at the same key allows elements from its second part onward.
TEST_F(BagKindsTest, NestBagPairsTheKeyWithEachElement) {
  ListPlan source;
  source.sets[5] = {1, 3};
  source.level = Level(2);
  NestBag& bag = OwnBag(new NestBag(Re<Bag>(List(source)), Re<Holder>(*pair), "nest"));
  BagRunTime& rt = Rb(bag);
  EXPECT_EQ(&rt.TypeOf(), &H(*pair));
  EXPECT_EQ(&rt.HolderOf(), &H(*n));
  struct Case {
    const char* name;
    Recno_Ref start;
    const char* walk;
  };
  Case cases[] = {{"no start", Recno_Ref(), "5:1 5:3 -"},
                  {"start on the key's second element", P(5, 3), "5:3 -"},
                  {"start between elements", P(5, 2), "5:3 -"},
                  {"start past the elements", P(5, 4), "-"},
                  {"start at a key before", P(4, 9), "5:1 5:3 -"},
                  {"start at a key after", P(6, 0), "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(rt, N(5), c.start), c.walk);
  }
  // A start past the group answers at level 1 with no cursor, without the source's level 2. A Find
  // that reaches the source carries level 2.
  BagRunTime_Found found = rt.Find(N(5), P(6, 1));
  EXPECT_EQ(found.second, nullptr);
  EXPECT_EQ(found.first.second.Get(), 1);
  found = rt.Find(N(5), Recno_Ref());
  EXPECT_EQ(found.first.second.Get(), 2);
  delete found.second;
  // Steps with starts: a later key ends the walk, an earlier one steps on.
  struct Step {
    Recno_Ref start;
    const char* next;
  };
  // Each step starts from a fresh cursor at 5:1. A start at 5:3 lands on 5:3, a start at a later
  // key ends the walk, and an earlier key or no start steps on to 5:3.
  Step steps[] = {{P(5, 3), "5:3"}, {P(6, 0), "-"}, {P(4, 0), "5:3"}, {Recno_Ref(), "5:3"}};
  for (const Step& s : steps) {
    found = rt.Find(N(5), Recno_Ref());
    EXPECT_EQ(Show(found.second->StepNext(s.start).first), s.next) << Show(s.start);
    delete found.second;
  }
  EXPECT_EQ(ListCursor::live, 0);
}

// The nest cursor parcels its source's points as pairs with the key. After one step it sits at
// 2:2, and with an end before 2:9 the parcel is expected to be 2:4 2:6 2:8.
TEST_F(BagKindsTest, NestCursorParcelsTheSourcesPointsAsPairs) {
  ListPlan source;
  for (Natural i = 1; i <= 10; i++) source.sets[2].push_back(i);
  BagRunTime& rt = Rb(OwnBag(new NestBag(Re<Bag>(List(source)), Re<Holder>(*pair), "nest")));
  BagRunTime_Found found = rt.Find(N(2), Recno_Ref());
  found.second->StepNext(Recno_Ref());
  EXPECT_EQ(Shown(found.second->LimitedParcel(P(2, 9))), (std::vector<std::string>{"2:4", "2:6", "2:8"}));
  delete found.second;
  // An empty source group: no cursor, the source's cursor deleted.
  source.emptycursor = true;
  found = rt.Find(N(3), Recno_Ref());
  EXPECT_EQ(found.second, nullptr);
  EXPECT_EQ(ListCursor::live, 0);
}

// A sequence bag merges its bags' groups at the key in ascending order, giving a value held by
// several bags (3) only once. Key 2 is held by the second bag alone.
TEST_F(BagKindsTest, SequenceBagMergesWithoutDuplicates) {
  ListPlan a, b2;
  a.sets[1] = {1, 3, 5};
  b2.sets[1] = {2, 3, 6};
  b2.sets[2] = {4, 9};
  SequenceBag::Bags list = {Re<Bag>(List(a)), Re<Bag>(List(b2))};
  BagRunTime& rt = Rb(OwnBag(new SequenceBag(list, "seq")));
  EXPECT_EQ(Walk(rt, N(1)), "1 2 3 5 6 -");
  EXPECT_EQ(Walk(rt, N(1), N(4)), "5 6 -");
  EXPECT_EQ(Walk(rt, N(1), N(3)), "3 5 6 -");
  EXPECT_EQ(Walk(rt, N(2)), "4 9 -");  // one bag non-empty
  // From start 4 the first element is 5. A jump to 6 lands on 6, and the next step ends the walk.
  BagRunTime_Found found = rt.Find(N(1), N(4));
  EXPECT_EQ(Show(found.second->StepNext(N(6)).first), "6");
  EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "-");
  delete found.second;
  // A jump to 3 skips 2, and a jump to 4 lands on the next merged element, 5.
  found = rt.Find(N(1), Recno_Ref());
  EXPECT_EQ(Show(found.second->StepNext(N(3)).first), "3");
  EXPECT_EQ(Show(found.second->StepNext(N(4)).first), "5");
  delete found.second;
  // Levels: every Find counts, an empty pending one too.
  a.level = Level(-2);
  found = rt.Find(N(2), Recno_Ref());
  EXPECT_EQ(found.first.second.Get(), -2);
  EXPECT_EQ(Show(found.first.first), "4");
  b2.steplevel = Level(3);
  EXPECT_EQ(found.second->StepNext(Recno_Ref()).second.Get(), 3);
  delete found.second;
  a.level = Level(1);
  // All empty: no cursor, and every cursor that came with an empty answer deleted.
  a.emptycursor = b2.emptycursor = true;
  found = rt.Find(N(7), Recno_Ref());
  EXPECT_EQ(found.second, nullptr);
  EXPECT_EQ(ListCursor::live, 0);
}

// The first bag holds the even numbers 2 to 16 and the second the odd numbers 3 to 17. The merged
// parcel must be ascending and end before 9.
TEST_F(BagKindsTest, SequenceCursorLetsEachSubCursorParcel) {
  ListPlan a, b2;
  for (Natural i = 1; i <= 8; i++) a.sets[1].push_back(2 * i);
  for (Natural i = 1; i <= 8; i++) b2.sets[1].push_back(2 * i + 1);
  SequenceBag::Bags list = {Re<Bag>(List(a)), Re<Bag>(List(b2))};
  BagRunTime& rt = Rb(OwnBag(new SequenceBag(list, "seq")));
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());  // 2; each sub-cursor passed one
  EXPECT_EQ(Shown(found.second->LimitedParcel(N(9))), (std::vector<std::string>{"4", "5", "6", "7", "8"}));
  delete found.second;
}

// Costs are added in list order, and the bags after the point where the running total passes 32
// are not asked. Example: 20 + 20 = 40 leaves the third bag unasked, and a first cost of 40 stops
// at once. A total of 12 asks all three.
TEST_F(BagKindsTest, SequenceBagCostsTheSumAndMarksEveryBag) {
  struct Case {
    std::vector<uint32_t> costs;
    uint32_t cost;
    int asked;  // bags whose cost was asked
  } cases[] = {{{3, 4, 5}, 12, 3}, {{20, 20, 5}, 40, 2}, {{40, 1}, 40, 1}};
  for (const Case& c : cases) {
    std::vector<ListPlan> plans(c.costs.size());
    SequenceBag::Bags list;
    for (size_t i = 0; i < plans.size(); i++) {
      plans[i].cost = Cost(c.costs[i]);
      list.push_back(Re<Bag>(List(plans[i])));
    }
    BagRunTime& rt = Rb(OwnBag(new SequenceBag(list, "seq")));
    EXPECT_EQ(rt.GetMaxCost().Value(), c.cost);
    int asked = 0;
    for (ListPlan& p : plans) asked += p.costs;
    EXPECT_EQ(asked, c.asked);
    rt.FlagDependencies(16);
    for (ListPlan& p : plans) EXPECT_EQ(p.flagged, std::vector<uint32_t>{16});
  }
}

// A bag only the sequence holds (the loader makes such bags) is in no object
// list: its run-time joins the installed ones once the objects are built,
// exactly once, so that shut-down destroys it with the others.
TEST_F(BagKindsTest, ARunTimeOfABagOnlyTheSequenceHoldsIsInstalledOnce) {
  ListPlan a, b2;
  a.sets[1] = {1, 3};
  b2.sets[1] = {2, 3};
  // The same composition is run once while objects are still being built and once after
  // StopConstruction. Only the second run installs the extra run-time.
  for (bool built : {false, true}) {
    SCOPED_TRACE(built);
    ListBag* own = new ListBag("own", *n, *n, b2);
    SequenceBag::Bags list = {Re<Bag>(List(a)), Re<Bag>(*own)};
    SequenceBag& sequence = OwnBag(new SequenceBag(list, "seq"));
    // The list bag is in no object list; only the sequence holds it.
    sequence.Own(own);
    if (built) Object::StopConstruction();
    size_t before = Object::InstalledRunTimes();
    BagRunTime& rt = Rb(sequence);
    EXPECT_EQ(Walk(rt, N(1)), "1 2 3 -");
    EXPECT_EQ(Object::InstalledRunTimes(), before + (built ? 1 : 0));
    // When the run-time was not installed, the test deletes it itself. When it was installed, the
    // destruction calls below destroy it along with the others.
    if (!built) {
      delete own->RunTime().Get();
      continue;
    }
    // Run-times are destroyed only between StartDestruction and StopDestruction.
    Object::StartDestruction();
    Object::DestroyRunTimes();
    Object::StopDestruction();
  }
}

using BagKindsDeathTest = BagKindTest;

// A column whose values methods set: it has no static value.
class ChangeableColumn : public Column {
 public:
  // The column uses the holder it is given as both its key holder and its type.
  explicit ChangeableColumn(Holder& n) : Column("changeable"), n(&n) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(n); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(n); }
  // Reporting itself as changeable gives the column a changeable run-time, which has no static
  // value.
  bool Changable() override { return true; }
  void Run() override;
  Holder* n;
};

// The evaluator answers each record with the record itself at level 2. It refuses every change and
// reverses a value to itself.
class ChangeableEvaluator {
 public:
  HolderRunTime_Base& type;
  explicit ChangeableEvaluator(ChangeableColumn& o) : type(*o.n->RunTime()) {}
  Recno_Level Get(const Recno_Ref& record) { return Recno_Level(record, Level(2)); }
  bool Apply(const Recno_Ref&, Natural&, Change&) { return false; }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  void FlagVersioned() {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return type; }
};

void ChangeableColumn::Run() { new ColumnRunTime_ChangableAdaptor<ChangeableEvaluator>(*this); }

// An enumerated bag with an empty list of bags is built and given a run-time. The death test
// expects this to abort.
void EmptyEnumeration(BagKindTest& t, MapColumn& selector) {
  EnumeratedBag::Bags none;
  t.Rb(t.OwnBag(new EnumeratedBag(Re<Column>(selector), none, "e")));
}

TEST_F(BagKindsDeathTest, FatalReports) {
  // In gtest, the threadsafe style runs each death statement in a freshly started copy of the test
  // binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MapPlan selector;
  MapColumn& column = Map(selector);
  EXPECT_EXIT(EmptyEnumeration(*this, column), testing::KilledBySignal(SIGABRT), "Error #7en34");
  ListPlan a, b2;
  a.sets[1] = {1};
  SequenceBag::Bags list = {Re<Bag>(List(a)), Re<Bag>(List(b2))};
  BagRunTime& rt = Rb(OwnBag(new SequenceBag(list, "seq")));
  // Stepping again after the end.
  auto twice = [&rt, this] {
    BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
    found.second->StepNext(Recno_Ref());
    found.second->StepNext(Recno_Ref());
  };
  EXPECT_EXIT(twice(), testing::KilledBySignal(SIGABRT), "Error #7se38");
  // Operands read only statically refuse a changeable run-time when read.
  ChangeableColumn& changeable = Own(new ChangeableColumn(*n));
  EnumeratedBag::Bags one = {Re<Bag>(List(a))};
  BagRunTime& chosen = Rb(OwnBag(new EnumeratedBag(Re<Column>(changeable), one, "e")));
  EXPECT_EXIT(chosen.Find(N(1), Recno_Ref()), testing::KilledBySignal(SIGABRT), "Error #7co178");
  MapPlan values;
  values.values = {{1, 1}};
  ColumnRunTime& contains = Rt(Own(new ContainsColumn(Re<Holder>(*b), Re<Bag>(List(a)),
                                                      Re<Column>(Map(values)), Re<Column>(changeable), "c")));
  EXPECT_EXIT(contains.Get(N(1)), testing::KilledBySignal(SIGABRT), "Error #7co178");
}

}  // namespace
