// The union bag over two free bags (groups to lists, lists to elements):
// random changes of both against the set union, walks cut into parts, and
// the definition's resumption after a list.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "bagkindfix.h"
#include "matfix.h"
#include "objects/freeba.h"
#include "runtime/jobpick.h"
#include "runtime/unibag_e.h"

namespace {

// Fixture that keeps a plain model (maps of sets for groups and lists) beside the real bags; every
// helper changes both, so the model's union is the expected answer.
class UnionBagTest : public BagKindTest {
 protected:
  void SetUp() override {
    BagKindTest::SetUp();
    groups = &OwnBag(new FreeBag(Re<Holder>(*n), Re<Holder>(*n), "Groups"));
    lists = &OwnBag(new FreeBag(Re<Holder>(*n), Re<Holder>(*n), "Lists"));
    // The union bag reads groups directly and lists through a TickBag, so the group bag maps each
    // group to its lists and the list bag maps each list to its elements.
    unionbag = &OwnBag(new UnionBag(Re<Bag>(*groups), Re<Bag>(OwnBag(new TickBag(*lists))), "All"));
    rt = &Rb(*unionbag);
    JobPick_Seed(7);
  }
  void AddList(Natural group, Natural list) {
    // Insert takes the element first and its group key second, so here the list is filed under the
    // group.
    Rb(*groups).Insert(N(list), N(group));
    model.groups[group].insert(list);
  }
  void DropList(Natural group, Natural list) {
    Rb(*groups).Remove(N(list), N(group));
    model.groups[group].erase(list);
  }
  void Add(Natural list, Natural element) {
    Rb(*lists).Insert(N(element), N(list));
    model.lists[list].insert(element);
  }
  void Drop(Natural list, Natural element) {
    Rb(*lists).Remove(N(element), N(list));
    model.lists[list].erase(element);
  }
  // The std::set sorts and deduplicates. Group 2 with lists 11 {3, 5} and 12 {5, 1} gives 1 3 5.
  // operator[] makes an empty entry for an unknown group, so a group with no lists expects
  // nothing.
  std::vector<Natural> Expected(Natural group) {
    std::set<Natural> all;
    for (Natural l : model.groups[group]) all.insert(model.lists[l].begin(), model.lists[l].end());
    return std::vector<Natural>(all.begin(), all.end());
  }
  // An empty result means the walk matched the expected elements; slice and rng go straight to
  // Materialised_Check.
  std::string Check(Natural group, long slice, std::mt19937& rng) {
    return Materialised_Check(
        *rt, N(group), Expected(group), slice, rng, [this](Natural v) { return N(v); }, RANGE);
  }
  // The static_cast holds only for the run-time SetUp builds for the union bag.
  UnionBag_RunTime<-1>& Categorizer() {
    return static_cast<BagRunTime_Adaptor<UnionBag_RunTime<-1>>*>(rt)->evaluator;
  }

  static constexpr Natural RANGE = 2000;
  FreeBag* groups = nullptr;
  FreeBag* lists = nullptr;
  UnionBag* unionbag = nullptr;
  BagRunTime* rt = nullptr;
  struct {
    std::map<Natural, std::set<Natural>> groups, lists;
  } model;
};

TEST_F(UnionBagTest, EdgeGroups) {
  AddList(1, 10);  // an empty list
  AddList(2, 11);
  AddList(2, 12);
  Add(11, 3);
  Add(11, 5);
  Add(12, 5);
  Add(12, 1);
  std::mt19937 rng(1);
  EXPECT_EQ(Check(1, 0, rng), "");  // only empty lists
  EXPECT_EQ(Check(3, 0, rng), "");  // no lists
  EXPECT_EQ(Walk(*rt, N(2)), "1 3 5 -");
  // Starting at 4 skips 1 and 3, so only 5 is left.
  EXPECT_EQ(Walk(*rt, N(2), N(4)), "5 -");
  EXPECT_EQ(rt->GetMaxCost().Value(), 1);
  EXPECT_EQ(&rt->TypeOf(), &H(*n));
}

// A part starting at (L, none) resumes with the list after L; at (L, x) in
// L at x.
TEST_F(UnionBagTest, APartStartingAfterAListResumesWithTheNext) {
  AddList(1, 11);
  AddList(1, 12);
  AddList(1, 13);
  for (Natural e : {1, 2, 3}) Add(11, e);
  for (Natural e : {7, 8}) Add(12, e);
  Add(13, 4);
  struct Case {
    Natural list, element;  // 0: none
    std::string walk;
  };
  for (const Case& c : std::vector<Case>{{0, 0, "11:1 11:2 11:3 12:7 12:8 13:4"},
                                         {11, 0, "12:7 12:8 13:4"},
                                         {11, 2, "11:2 11:3 12:7 12:8 13:4"},
                                         {12, 0, "13:4"},
                                         {13, 0, ""}}) {
    // A zero in the case table becomes a null Recno_Ref, meaning no list or no element.
    Categorizer_Position start(c.list ? N(c.list) : Recno_Ref(), c.element ? N(c.element) : Recno_Ref());
    Categorizer_Found found = Categorizer().definition.Find(N(1), start);
    Categorizer_Cursor cursor = found.second;
    std::string walk;
    // The list is read before StepNext because the step replaces the cursor; the walk ends when no
    // list remains.
    while (cursor.major.first) {
      Recno_Ref list = cursor.major.first;
      Categorizer_Step step = Categorizer().definition.StepNext(cursor);
      if (step.first) walk += (walk.empty() ? "" : " ") + Show(list) + ":" + Show(step.first);
      cursor = step.second.second;
    }
    // Each case's cursor is deleted before the next case starts.
    cursor.Delete();
    EXPECT_EQ(walk, c.walk) << c.list << " " << c.element;
  }
}

TEST_F(UnionBagTest, RandomChangesMatchTheSetUnion) {
  std::mt19937 rng(28131);
  constexpr Natural GROUPS = 4, LISTS = 12;
  for (Natural l = 1; l <= LISTS; l++) {
    // Lists 101 and 102 get 800 draws each and the others fewer than 120; repeated draws collapse
    // in the model's sets.
    Natural size = l <= 2 ? 800 : Natural(rng() % 120);
    for (Natural k = 0; k < size; k++) Add(100 + l, 1 + Natural(rng() % RANGE));
  }
  for (Natural g = 1; g <= GROUPS; g++)
    for (Natural l = 1; l <= LISTS; l++)
      if (rng() % 3 == 0 || l == g) AddList(g, 100 + l);
  AddList(1, 102);  // two large lists sharing many elements
  size_t most = 0;
  for (Natural g = 1; g <= GROUPS; g++) ASSERT_EQ(Check(g, 0, rng), "") << "group " << g;
  for (int round = 0; round < 20; round++) {
    for (int k = 0, changes = 1 + int(rng() % 4); k < changes; k++) {
      Natural g = 1 + Natural(rng() % GROUPS), l = 100 + 1 + Natural(rng() % LISTS);
      switch (rng() % 4) {
        case 0:
          AddList(g, l);
          break;
        case 1:
          // A list is dropped only while the group keeps more than one, so no group is left empty.
          if (model.groups[g].size() > 1)
            DropList(g, *std::next(model.groups[g].begin(), long(rng() % model.groups[g].size())));
          break;
        case 2:
          Add(l, 1 + Natural(rng() % RANGE));
          break;
        default:
          if (!model.lists[l].empty())
            Drop(l, *std::next(model.lists[l].begin(), long(rng() % model.lists[l].size())));
      }
    }
    // Changes reach the union bag only after recalculation, so checks come after it.
    RecalculateAll();
    for (Natural g = 1; g <= GROUPS; g++)
      EXPECT_EQ(Check(g, 30 + long(rng() % 400), rng), "") << "round " << round << " group " << g;
    // The largest part count seen over all rounds must exceed twice the group count, 8.
    most = std::max(most, Categorizer().parts.Size());
    // Commits fall after rounds 4, 9, 14 and 19.
    if (round % 5 == 4) Commit();
  }
  EXPECT_GT(most, 2 * GROUPS);
}

}  // namespace
