// The project bag: the choice of run-time shape with its warnings, the
// on-the-fly shapes (static mapping, tail and head projections of pairs,
// the ephemeral placeholder) and the materialised shape against brute force
// under random changes of a free bag and a free column.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

#include "bagkindfix.h"
#include "matfix.h"
#include "objects/freeba.h"
#include "objects/freeco.h"
#include "objects/keycol.h"
#include "objects/nestba.h"
#include "runtime/freeba.h"
#include "runtime/freeco.h"
#include "runtime/jobpick.h"
#include "runtime/projecba_e.h"

namespace {

// Run-time type behind the free column; SetUp casts the column's run time to it so SetNumber can
// apply changes directly.
typedef ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>> NumberRt;
// Run-time type behind the free bag; SetUp casts the bag's run time to it so tests can insert and
// remove elements directly.
typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> ElementsRt;

// The shape's kind tag; 0 for the categorizer, 1 for anything else.
template <int tag>
bool Is(BagRunTime& rt) {
  // A null dynamic_cast means another type, so this is true only when the adaptor wraps a Simple
  // or a Static secondary bag of exactly this tag.
  return dynamic_cast<BagRunTime_Adaptor<SecondaryBag_Simple<tag>>*>(&rt) ||
         dynamic_cast<BagRunTime_Adaptor<SecondaryBag_Static<tag>>*>(&rt);
}
// The tagged shapes are tried first and the ProjectBag_RunTime adaptor after them. The tests below
// expect -80 for ephemeral, -7 for a sorted, static and reversible column, -10 for a tail over a
// single-head bag and -79 for heads of pairs.
int Tag(BagRunTime& rt) {
  if (Is<-7>(rt)) return -7;
  if (Is<-10>(rt)) return -10;
  if (Is<-79>(rt)) return -79;
  if (Is<-80>(rt)) return -80;
  if (dynamic_cast<BagRunTime_Adaptor<ProjectBag_RunTime<-1>>*>(&rt)) return 0;
  return 1;
}

// Builders for project bags and their operands; every object is handed to the fixture's owning
// calls, so tests never delete them.
class ProjectBagTest : public BagKindTest {
 public:
  ProjectBag& Project(Bag& bag, Column& column, const char* name = "p") {
    // The operands are wrapped with Re and the new bag goes to OwnBag, which returns it for
    // further setup before its run time is built.
    return OwnBag(new ProjectBag(Re<Bag>(bag), Re<Column>(column), name));
  }
  PlanColumn& Plan(Holder& holder, Holder& type) {
    // Each plan column is named after the current size of columns and gets the fixture's shared
    // script.
    return Own(new PlanColumn("plan" + std::to_string(columns.size()), holder, type, &script));
  }
  // head picks the head or the tail of the pair holder; the column is named to match.
  KeyColumn& Key(bool head) { return Own(new KeyColumn(Re<Holder>(*pair), head, head ? "head" : "tail")); }
  // A free bag of pairs per natural.
  FreeBag& Pairs(const std::map<Natural, std::vector<std::pair<Natural, Natural>>>& sets) {
    FreeBag& bag = OwnBag(new FreeBag(Re<Holder>(*n), Re<Holder>(*pair), "pairs"));
    for (const auto& [key, set] : sets)
      for (const auto& [h, t] : set) Rb(bag).Insert(P(h, t), N(key));
    return bag;
  }

  // Shared by every plan column; tests read its flagged list and set its offset.
  Script script;
};

// Each case builds its bag on the live fixture. The shape is read through Tag and the warnings are
// compared around that read, so only warnings from building the run time are counted.
TEST_F(ProjectBagTest, TheFirstRuleThatHoldsChoosesTheShape) {
  ListPlan plan;
  plan.sets[1] = {1, 2};
  struct Case {
    const char* name;
    std::function<ProjectBag&(ProjectBagTest&)> make;
    int tag;
    const char* warning;
  };
  // A column that would pick the static mapping on its own; reversible decides between -7 and the
  // categorizer.
  auto sorted = [](ProjectBagTest& t, bool reversible) -> PlanColumn& {
    PlanColumn& c = t.Plan(*t.n, *t.n);
    c.sorted = c.isstatic = true;
    c.reversible = reversible;
    return c;
  };
  std::vector<Case> cases = {
      {"ephemeral beats every other rule",
       [&](ProjectBagTest& t) -> ProjectBag& {
         // The column here would choose -7, so getting -80 shows ephemeral takes priority.
         ProjectBag& p = t.Project(t.List(plan), sorted(t, true), "eph");
         p.ephemeral = true;
         return p;
       },
       -80, "Running ephemeral ProjectBag eph"},
      {"sorted, static and reversible column",
       [&](ProjectBagTest& t) -> ProjectBag& { return t.Project(t.List(plan), sorted(t, true)); }, -7,
       nullptr},
      {"sorted and static but not reversible",
       [&](ProjectBagTest& t) -> ProjectBag& { return t.Project(t.List(plan), sorted(t, false)); }, 0,
       nullptr},
      {"tail over a single-head bag",
       [&](ProjectBagTest& t) -> ProjectBag& {
         // A nest over the list bag is the single-head case, which gives -10. Pairs({}) below has
         // many heads and falls back to 0.
         Bag& nest = t.OwnBag(new NestBag(Re<Bag>(t.List(plan)), Re<Holder>(*t.pair), "nest"));
         return t.Project(nest, t.Key(false));
       },
       -10, nullptr},
      {"tail over a bag of many heads",
       [&](ProjectBagTest& t) -> ProjectBag& { return t.Project(t.Pairs({}), t.Key(false)); }, 0, nullptr},
      {"head of pairs",
       [&](ProjectBagTest& t) -> ProjectBag& { return t.Project(t.Pairs({}), t.Key(true), "hd"); }, -79,
       "ProjectBag_Head hd"},
      {"any other column",
       [&](ProjectBagTest& t) -> ProjectBag& { return t.Project(t.List(plan), t.Plan(*t.n, *t.n)); }, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectBag& p = c.make(*this);
    // Taken before Rb builds the run time inside the EXPECT below, so a warning logged while
    // choosing the shape shows up as one extra entry.
    size_t before = LoggedWarnings().size();
    EXPECT_EQ(Tag(Rb(p)), c.tag);
    std::vector<std::string> after = LoggedWarnings();
    if (c.warning) {
      // ASSERT stops the case before back() is read from a log of the wrong size.
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after.back(), c.warning);
    } else {
      EXPECT_EQ(after.size(), before);
    }
  }
}

// Images in source order, nulls skipped, starts reversed into the source.
TEST_F(ProjectBagTest, StaticMappingPassesImagesOnInSourceOrder) {
  ListPlan plan;
  plan.sets[1] = {1, 2, 3, 4};
  plan.sets[2] = {3};
  PlanColumn& c = Plan(*n, *n);
  c.sorted = c.isstatic = c.reversible = true;
  // Images: 1→10, 2→20, 3→null and 4→40, so a walk of group 1 skips 3.
  c.value = [this](const Recno_Ref& r) {
    return r->GetNatural() == 3 ? Recno_Ref() : N(r->GetNatural() * 10);
  };
  // Maps an image back to a source start and sets after when the start must lie past that element.
  // For 25 this gives 3 with after false, and for 41 it gives 5 with after true.
  c.reverse = [this](const Recno_Ref& v, bool& after) {
    after = v->GetNatural() > 40;
    return N((v->GetNatural() + 9) / 10);
  };
  ProjectBag& p = Project(List(plan), c);
  BagRunTime& rt = Rb(p);
  ASSERT_EQ(Tag(rt), -7);
  EXPECT_EQ(Walk(rt, N(1)), "10 20 40 -");
  EXPECT_EQ(Walk(rt, N(1), N(25)), "40 -");  // 3 has no image
  EXPECT_EQ(Walk(rt, N(2)), "-");
  // 41 reverses past every source element, so Find gives no element and no cursor.
  BagRunTime_Found beyond = rt.Find(N(1), N(41));
  EXPECT_FALSE(beyond.first.first);
  EXPECT_EQ(beyond.first.second.Get(), 1);
  EXPECT_EQ(beyond.second, nullptr);
  // A minimum is reversed too.
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  ASSERT_TRUE(found.second);
  EXPECT_EQ(Show(found.second->StepNext(N(35)).first), "40");
  delete found.second;
  found = rt.Find(N(1), Recno_Ref());
  EXPECT_FALSE(found.second->StepNext(N(45)).first);
  delete found.second;
  // Parcels give images.
  found = rt.Find(N(1), Recno_Ref());
  // Find has already given 10, so the parcel holds only the later images, again without the null
  // of 3.
  EXPECT_EQ(Shown(found.second->LimitedParcel(Recno_Ref())), (std::vector<std::string>{"20", "40"}));
  delete found.second;
  // With the slice off, Find gives no element and a pending state.
  SliceOff(true);
  found = rt.Find(N(1), Recno_Ref());
  EXPECT_FALSE(found.first.first);
  EXPECT_TRUE(found.first.second.Pending());
  delete found.second;
  SliceOff(false);
  // The static mapping reports its source's cost.
  EXPECT_EQ(rt.GetMaxCost().Value(), plan.cost.Value());
}

TEST_F(ProjectBagTest, TailProjectionSeeksFromTheFirstHead) {
  ListPlan plan;
  plan.sets[1] = {2, 5, 7};
  Bag& nest = OwnBag(new NestBag(Re<Bag>(List(plan)), Re<Holder>(*pair), "nest"));
  BagRunTime& rt = Rb(Project(nest, Key(false)));
  ASSERT_EQ(Tag(rt), -10);
  EXPECT_EQ(Walk(rt, N(1)), "2 5 7 -");
  // The start is inclusive: from 4 the tails are 5 and 7. From 8 nothing is left.
  EXPECT_EQ(Walk(rt, N(1), N(4)), "5 7 -");
  EXPECT_EQ(Walk(rt, N(1), N(8)), "-");
  EXPECT_EQ(Walk(rt, N(2)), "-");
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  EXPECT_EQ(Show(found.second->StepNext(N(6)).first), "7");
  delete found.second;
  // The timer off: pending; with a start nothing, as the first tail may lie
  // before the start.
  SliceOff(true);
  found = rt.Find(N(1), Recno_Ref());
  EXPECT_EQ(Show(found.first.first), "2");
  EXPECT_TRUE(found.first.second.Pending());
  delete found.second;
  // With a start and the timer off, Find gives no element, a pending state and no cursor.
  found = rt.Find(N(1), N(4));
  EXPECT_FALSE(found.first.first);
  EXPECT_TRUE(found.first.second.Pending());
  EXPECT_EQ(found.second, nullptr);
  SliceOff(false);
}

TEST_F(ProjectBagTest, HeadProjectionGivesEachHeadOnce) {
  // Heads 1, 1, 2, 4 and 4 collapse to 1, 2 and 4.
  FreeBag& pairs = Pairs({{1, {{1, 1}, {1, 2}, {2, 1}, {4, 3}, {4, 5}}}});
  BagRunTime& rt = Rb(Project(pairs, Key(true)));
  ASSERT_EQ(Tag(rt), -79);
  EXPECT_EQ(Walk(rt, N(1)), "1 2 4 -");
  // A start equal to a head includes it; a start of 3 between heads gives the next one, 4.
  EXPECT_EQ(Walk(rt, N(1), N(2)), "2 4 -");
  EXPECT_EQ(Walk(rt, N(1), N(3)), "4 -");
  EXPECT_EQ(Walk(rt, N(2)), "-");
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  EXPECT_EQ(Show(found.second->StepNext(N(3)).first), "4");
  // After 4 the cursor is exhausted.
  EXPECT_FALSE(found.second->StepNext(Recno_Ref()).first);
  delete found.second;
  // The head projection does not look at the timer.
  SliceOff(true);
  EXPECT_EQ(Walk(rt, N(1)), "1 2 4 -");
  SliceOff(false);
}

// The cursor contract on every shape whose images are one to one: Find at
// or after a start, steps with and without a minimum, and parcels with the
// stride of the elements passed.
TEST_F(ProjectBagTest, EveryShapeKeepsTheCursorContract) {
  // Set before any plan column is built, so the images equal the source elements.
  script.offset = 0;
  ListPlan plan;
  // The source holds the even numbers 2 to 24.
  for (Natural v = 1; v <= 12; v++) plan.sets[1].push_back(v * 2);
  auto sorted = [this]() -> PlanColumn& {
    PlanColumn& c = Plan(*n, *n);
    c.sorted = c.isstatic = c.reversible = true;
    return c;
  };
  struct Case {
    const char* name;
    std::function<BagRunTime&()> make;
  };
  std::vector<Case> cases = {
      {"static mapping", [&]() -> BagRunTime& { return Rb(Project(List(plan), sorted(), "s")); }},
      {"tail projection",
       [&]() -> BagRunTime& {
         return Rb(
             Project(OwnBag(new NestBag(Re<Bag>(List(plan)), Re<Holder>(*pair), "nest")), Key(false), "t"));
       }},
      {"categorizer", [&]() -> BagRunTime& { return Rb(Project(List(plan), Plan(*n, *n), "c")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BagRunTime& rt = c.make();
    // The plan column adds nothing: the images are the source elements.
    std::vector<Natural> walk = plan.sets[1];
    std::string all;
    for (Natural v : walk) all += std::to_string(v) + " ";
    EXPECT_EQ(Walk(rt, N(1)), all + "-");
    // Start 7 is not an element, so the walk resumes at 8.
    EXPECT_EQ(Walk(rt, N(1), N(7)), all.substr(all.find("8 ")) + "-");
    BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
    // A minimum of 9 lands on 10. A step with no minimum gives 12, and a minimum past 24 gives
    // nothing.
    EXPECT_EQ(Show(found.second->StepNext(N(9)).first), "10");
    EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "12");
    EXPECT_FALSE(found.second->StepNext(N(25)).first);
    delete found.second;
    // Find gives walk[0] and each step one more, so after steps steps the cursor stands at
    // walk[steps]. The parcel then starts at index 2·steps+1 with stride steps+1. For 1 step that
    // is indices 3, 5, 7, 9 and 11, giving 8 12 16 20 24; for 3 steps it is 16 and 24.
    for (size_t steps : {0, 1, 3}) {
      found = rt.Find(N(1), Recno_Ref());
      for (size_t k = 0; k < steps; k++) found.second->StepNext(Recno_Ref());
      std::vector<std::string> expect;
      for (size_t i = steps + (steps + 1); i < walk.size(); i += steps + 1)
        expect.push_back(std::to_string(walk[i]));
      EXPECT_EQ(Shown(found.second->LimitedParcel(Recno_Ref())), expect) << steps << " steps";
      delete found.second;
    }
  }
}

// The categorizer passes a bit on only when its node takes it new; a
// tagged shape passes every new bit to its source.
TEST_F(ProjectBagTest, FlagsReachTheOperands) {
  ListPlan plan, tagged;
  BagRunTime& rt = Rb(Project(List(plan), Plan(*n, *n), "c"));
  // The second 2, sent straight to the evaluator, adds no second entry to either list, while the
  // new bit 4 reaches both.
  rt.FlagDependencies(2);
  static_cast<BagRunTime_Adaptor<ProjectBag_RunTime<-1>>&>(rt).evaluator.FlagDependencies(2);
  rt.FlagDependencies(4);
  EXPECT_EQ(plan.flagged, (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(script.flagged, (std::vector<uint32_t>{2, 4}));
  script.flagged.clear();
  PlanColumn& c = Plan(*n, *n);
  c.sorted = c.isstatic = c.reversible = true;
  BagRunTime& st = Rb(Project(List(tagged), c, "s"));
  // Flagging 8 twice leaves one 8, so the repeat is not passed on.
  st.FlagDependencies(8);
  st.FlagDependencies(8);
  EXPECT_EQ(tagged.flagged, std::vector<uint32_t>{8});
}

using ProjectBagDeathTest = ProjectBagTest;

TEST_F(ProjectBagDeathTest, EphemeralProjectionIsBuiltButNeverAsked) {
  ListPlan plan;
  plan.sets[1] = {1};
  ProjectBag& p = Project(List(plan), Plan(*n, *n), "eph");
  p.ephemeral = true;
  BagRunTime& rt = Rb(p);
  EXPECT_EQ(Tag(rt), -80);
  // The run time is built, but the first Find aborts.
  EXPECT_DEATH(rt.Find(N(1), Recno_Ref()), "Error #6pr317");
}

TEST_F(ProjectBagDeathTest, ASecondStreamRecordIsFatal) {
  ListPlan plan;
  BagRunTime& rt = Rb(Project(List(plan), Plan(*n, *n), "c"));
  // A cursor with both a major and a minor record set.
  Categorizer_Cursor cursor;
  cursor.major.first = N(1);
  cursor.minor.first = N(2);
  EXPECT_DEATH(
      static_cast<BagRunTime_Adaptor<ProjectBag_RunTime<-1>>&>(rt).evaluator.definition.StepNext(cursor),
      "Error #7pr514");
}

// A free bag of elements per group and a free column giving each element a
// number (by default element % 23 + 1, none for multiples of 7, so images
// repeat and some are null), projected through the categorizer; the slice
// goes off at random points of its walks.
class ProjectModelTest : public ProjectBagTest {
 protected:
  // The order of setup matters: the column and the bag must exist before the projection over them,
  // and the projection before its run time. The source is wrapped in a TickBag, and JobPick_Seed
  // fixes the job picker's random choices.
  void SetUp() override {
    ProjectBagTest::SetUp();
    deflt = &Plan(*n, *n);
    deflt->isstatic = true;
    // For example, 5→6, 23→1 and 14→none.
    deflt->value = [this](const Recno_Ref& r) {
      Natural e = r->GetNatural();
      return e % 7 == 0 ? Recno_Ref() : N(e % 23 + 1);
    };
    column = &Own(new FreeColumn(Re<Column>(*deflt), "Number"));
    bag = &OwnBag(new FreeBag(Re<Holder>(*n), Re<Holder>(*n), "Elements"));
    project = &Project(OwnBag(new TickBag(*bag)), *column, "Images");
    numbers = static_cast<NumberRt*>(column->RunTime().Get());
    elements = static_cast<ElementsRt*>(bag->RunTime().Get());
    rt = &Rb(*project);
    JobPick_Seed(3);
  }

  // Mirrors the column: a number set by SetNumber wins, otherwise the default rule applies, for
  // example 46→1 and 49→none.
  std::optional<Natural> NumberOf(Natural e) {
    auto found = numbers_.find(e);
    if (found != numbers_.end()) return found->second;
    if (e % 7 == 0) return std::nullopt;
    return e % 23 + 1;
  }
  // The set drops repeated images and sorts them, which is what the materialised shape must give.
  std::vector<Natural> Expected(Natural group) {
    std::set<Natural> images;
    for (Natural e : sets[group])
      if (auto v = NumberOf(e)) images.insert(*v);
    return std::vector<Natural>(images.begin(), images.end());
  }
  std::string Check(Natural group, long slice, std::mt19937& rng) {
    return Materialised_Check(
        *rt, N(group), Expected(group), slice, rng, [this](Natural v) { return N(v); }, 25);
  }
  // The change goes to the column's run time and to numbers_ together, so the brute-force model
  // stays in step.
  void SetNumber(Natural element, Natural number) {
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, N(number));
    numbers->Apply(N(element), version, change);
    numbers_[element] = number;
  }

  PlanColumn* deflt = nullptr;
  FreeColumn* column = nullptr;
  FreeBag* bag = nullptr;
  ProjectBag* project = nullptr;
  NumberRt* numbers = nullptr;
  ElementsRt* elements = nullptr;
  BagRunTime* rt = nullptr;
  // Brute-force model of each group's elements; numbers_ holds the numbers set over the defaults.
  std::map<Natural, std::set<Natural>> sets;
  std::map<Natural, Natural> numbers_;
};

TEST_F(ProjectModelTest, MaterialisedProjectionIsTheDistinctSortedImages) {
  ASSERT_EQ(Tag(*rt), 0);
  // The materialised shape reports a cost of 1.
  EXPECT_EQ(rt->GetMaxCost().Value(), 1);
  std::mt19937 rng(28130);
  constexpr Natural GROUPS = 5;
  for (Natural g = 1; g <= GROUPS; g++) {
    // Group 1 gets 1200 draws and the others fewer than 200, possibly none; repeated draws merge
    // in the model set.
    Natural size = g == 1 ? 1200 : Natural(rng() % 200);
    for (Natural k = 0; k < size; k++) {
      Natural e = 1 + Natural(rng() % 3000);
      elements->Insert(N(e), N(g));
      sets[g].insert(e);
    }
  }
  // An element shared by several groups.
  for (Natural g = 1; g <= GROUPS; g++) {
    elements->Insert(N(5), N(g));
    sets[g].insert(5);
  }
  // Every group is checked with slice 0 before any change.
  for (Natural g = 1; g <= GROUPS; g++) ASSERT_EQ(Check(g, 0, rng), "") << "group " << g;
  auto& categorizer = static_cast<BagRunTime_Adaptor<ProjectBag_RunTime<-1>>*>(rt)->evaluator;
  size_t most = 0;
  for (int round = 0; round < 20; round++) {
    // Each round makes one to four random changes: an insert, a removal of an existing element, or
    // a new number for an existing element. Removal and renumbering skip empty groups.
    for (int k = 0, changes = 1 + int(rng() % 4); k < changes; k++) {
      Natural g = 1 + Natural(rng() % GROUPS);
      switch (rng() % 3) {
        case 0: {
          Natural e = 1 + Natural(rng() % 3000);
          elements->Insert(N(e), N(g));
          sets[g].insert(e);
          break;
        }
        case 1:
          if (!sets[g].empty()) {
            Natural e = *std::next(sets[g].begin(), long(rng() % sets[g].size()));
            elements->Remove(N(e), N(g));
            sets[g].erase(e);
          }
          break;
        default:
          if (!sets[g].empty())
            SetNumber(*std::next(sets[g].begin(), long(rng() % sets[g].size())), 1 + Natural(rng() % 30));
      }
    }
    // Changes are recalculated before the groups are checked, each with a random slice of 30 to
    // 329.
    RecalculateAll();
    for (Natural g = 1; g <= GROUPS; g++)
      EXPECT_EQ(Check(g, 30 + long(rng() % 300), rng), "") << "round " << round << " group " << g;
    // Records the largest number of parts the categorizer has held, for the check after the loop.
    most = std::max(most, categorizer.parts.Size());
    // Commits after rounds 4, 9, 14 and 19.
    if (round % 5 == 4) Commit();
  }
  // Cut walks left groups in many parts.
  EXPECT_GT(most, 2 * GROUPS);
}

}  // namespace
