// The intersect bag in both forms over free bags: the merge's edge cases,
// a part's start after a left element, costs and flags, and random changes
// of both sides against the semi-join with walks cut into parts.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "bagkindfix.h"
#include "matfix.h"
#include "objects/freeba.h"
#include "runtime/intersba_e.h"
#include "runtime/jobpick.h"

namespace {

// SimpleRt is the adaptor type the bag run-time is cast to, both in Engine and in the flags test,
// to reach the engine through evaluator.evaluator.
typedef BagRunTime_Adaptor<SecondaryBag_Simple<-78>> SimpleRt;

class IntersectBagTest : public BagKindTest {
 protected:
  void SetUp() override {
    BagKindTest::SetUp();
    // The same seed is set before every test, so the job picking starts each test from the same
    // state.
    JobPick_Seed(9);
  }
  FreeBag& Free(Holder& element, const char* name) {
    // The bag is keyed by naturals (*n), holds elements of the given holder, and is owned and
    // freed by the fixture through OwnBag.
    return OwnBag(new FreeBag(Re<Holder>(*n), Re<Holder>(element), name));
  }
  // Left elements are naturals; right elements naturals (direct) or pairs
  // (head, tail) given as head * 1000 + tail.
  void Make(bool isdirect) {
    direct = isdirect;
    left = &Free(*n, isdirect ? "Left" : "PairLeft");
    right = &Free(isdirect ? *n : *pair, isdirect ? "Right" : "PairRight");
    // Only the right side is wrapped in a TickBag, so each right element read counts work and
    // steps the countdown; that is what lets the random test cut walks into parts.
    bag = &OwnBag(new IntersectBag(Re<Bag>(*left), Re<Bag>(OwnBag(new TickBag(*right))), isdirect,
                                   isdirect ? "Both" : "PairBoth"));
    rt = &Rb(*bag);
  }
  // In the pair form R(3005) gives P(3, 5), with head 3 and tail 5; in the direct form the same
  // value gives N(3005).
  Recno_Ref R(Natural v) { return direct ? N(v) : P(v / 1000, v % 1000); }
  void Fill(Natural key, const std::vector<Natural>& l, const std::vector<Natural>& r) {
    for (Natural v : l) AddLeft(key, v);
    for (Natural v : r) AddRight(key, v);
  }
  // Each change goes both to the bag's run-time and to model, so Expected can compute the answer
  // without the bag.
  void AddLeft(Natural key, Natural v) {
    Rb(*left).Insert(N(v), N(key));
    model.left[key].insert(v);
  }
  void DropLeft(Natural key, Natural v) {
    Rb(*left).Remove(N(v), N(key));
    model.left[key].erase(v);
  }
  void AddRight(Natural key, Natural v) {
    Rb(*right).Insert(R(v), N(key));
    model.right[key].insert(v);
  }
  void DropRight(Natural key, Natural v) {
    Rb(*right).Remove(R(v), N(key));
    model.right[key].erase(v);
  }
  // The semi-join: right elements whose match the left set holds.
  std::vector<Natural> Expected(Natural key) {
    std::vector<Natural> out;
    // For key 1 of PairForm, the left set is {1, 3} and the heads are 1, 1, 2, 3, so 2001 is
    // dropped and 1001 1002 3005 remain, ascending because the set is ordered.
    for (Natural r : model.right[key])
      if (model.left[key].count(direct ? r : r / 1000)) out.push_back(r);
    return out;
  }
  IntersectBag_RunTime<-1>& Engine() { return static_cast<SimpleRt*>(rt)->evaluator.evaluator; }
  // The outputs of one part's merge from start to the end of the walk.
  std::string Merge(Natural key, const Categorizer_Position& start) {
    IntersectBag_Definition& d = Engine().definition;
    // Find places the cursor at the start position; only the cursor part is used and deleted at
    // the end.
    Categorizer_Cursor cursor = d.Find(N(key), start).second;
    std::string out;
    // The loop stops as soon as either side's cursor is empty, because the death test below shows
    // that StepNext on an ended side is fatal.
    while (cursor.major.first && cursor.minor.first) {
      Categorizer_Step step = d.StepNext(cursor);
      // A step may advance without output (step.first empty), and such steps add nothing to the
      // string.
      if (step.first) out += (out.empty() ? "" : " ") + Show(step.first);
      cursor = step.second.second;
    }
    cursor.Delete();
    return out;
  }

  bool direct = true;
  FreeBag* left = nullptr;
  FreeBag* right = nullptr;
  IntersectBag* bag = nullptr;
  BagRunTime* rt = nullptr;
  struct {
    std::map<Natural, std::set<Natural>> left, right;
  } model;
};

TEST_F(IntersectBagTest, DirectForm) {
  Make(true);
  Fill(1, {1, 3, 5}, {2, 3, 4, 5});
  Fill(2, {}, {1, 2});
  Fill(3, {1, 2}, {});
  Fill(4, {9}, {1, 2, 9});
  // Left {1, 3, 5} and right {2, 3, 4, 5} share only 3 and 5, and the trailing "-" ends the walk.
  EXPECT_EQ(Walk(*rt, N(1)), "3 5 -");
  // A start of 4 skips 3, so the walk begins at 5.
  EXPECT_EQ(Walk(*rt, N(1), N(4)), "5 -");
  // Key 2 has no left elements and key 3 has no right elements, so both give an empty walk.
  EXPECT_EQ(Walk(*rt, N(2)), "-");
  EXPECT_EQ(Walk(*rt, N(3)), "-");
  EXPECT_EQ(Walk(*rt, N(4)), "9 -");
  // A part starting at (3, none) starts the left walk after 3.
  EXPECT_EQ(Merge(1, {N(3), Recno_Ref()}), "5");
  // With a minor part of 3 as well, the right element 3 is still output.
  EXPECT_EQ(Merge(1, {N(3), N(3)}), "3 5");
  EXPECT_EQ(Merge(1, {Recno_Ref(), Recno_Ref()}), "3 5");
  // Compare the static lists in the next test, whose cost is 0.
  EXPECT_EQ(rt->GetMaxCost().Value(), 1);
  // The direct form's type is the right side's element holder, the naturals.
  EXPECT_EQ(&rt->TypeOf(), &H(*n));
}

TEST_F(IntersectBagTest, PairForm) {
  Make(false);
  // The worked example: left {a, c}, right {(a,1), (a,2), (b,1), (c,5)}.
  Fill(1, {1, 3}, {1001, 1002, 2001, 3005});
  Fill(2, {2}, {1001, 3001});
  // 2:1 is missing because left key 1 holds no 2.
  EXPECT_EQ(Walk(*rt, N(1)), "1:1 1:2 3:5 -");
  // A start of P(1, 2) skips 1:1.
  EXPECT_EQ(Walk(*rt, N(1), P(1, 2)), "1:2 3:5 -");
  // Left holds only 2, while the right heads are 1 and 3.
  EXPECT_EQ(Walk(*rt, N(2)), "-");
  EXPECT_EQ(Merge(1, {N(1), Recno_Ref()}), "3:5");  // no pair with head 1
  EXPECT_EQ(&rt->TypeOf(), &H(*pair));
}

TEST_F(IntersectBagTest, StaticBagsCostNothingAndFlagsPassOnce) {
  ListPlan lplan, rplan;
  lplan.sets[1] = {1, 3, 5};
  rplan.sets[1] = {2, 3, 4, 5};
  IntersectBag& st =
      OwnBag(new IntersectBag(Re<Bag>(List(lplan, true)), Re<Bag>(List(rplan, true)), true, "st"));
  // Both sides are lists made with the second argument true, and the intersection of them costs 0.
  EXPECT_EQ(Rb(st).GetMaxCost().Value(), 0);
  EXPECT_EQ(Walk(Rb(st), N(1)), "3 5 -");
  ListPlan lp2, rp2;
  IntersectBag& si = OwnBag(new IntersectBag(Re<Bag>(List(lp2)), Re<Bag>(List(rp2)), true, "si"));
  BagRunTime& srt = Rb(si);
  EXPECT_EQ(srt.GetMaxCost().Value(), 1);
  srt.FlagDependencies(2);
  // A bit the engine's node already has stops there, whoever brings it.
  static_cast<SimpleRt&>(srt).evaluator.evaluator.FlagDependencies(2);
  srt.FlagDependencies(4);
  // The flag 2 reaches each plan only once, although the engine was flagged with 2 twice; the
  // later 4 still passes through.
  EXPECT_EQ(lp2.flagged, (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(rp2.flagged, (std::vector<uint32_t>{2, 4}));
}

TEST_F(IntersectBagTest, RandomChangesMatchTheSemiJoin) {
  for (bool form : {true, false}) {
    SCOPED_TRACE(form ? "direct" : "pairs");
    // The fixture persists across both forms, so the model is cleared before Make builds fresh
    // bags.
    model = {};
    Make(form);
    std::mt19937 rng(28109 + form);
    constexpr Natural KEYS = 4, HEADS = 300;
    auto element = [&] {
      // Direct elements run from 1 to 900; pair elements have heads 1 to 300 and tails 1 to 4, for
      // example 57 * 1000 + 3 = 57003.
      return form ? 1 + Natural(rng() % (HEADS * 3)) : (1 + rng() % HEADS) * 1000 + 1 + rng() % 4;
    };
    for (Natural k = 1; k <= KEYS; k++) {
      // Key 1 gets 900 right elements so that its walk is long enough to be cut; the others get
      // fewer than 150. The left side receives half as many draws, and duplicates collapse in the
      // sets.
      Natural size = k == 1 ? 900 : Natural(rng() % 150);
      for (Natural i = 0; i < size; i++) AddRight(k, element());
      for (Natural i = 0; i < size / 2; i++) AddLeft(k, 1 + Natural(rng() % (form ? HEADS * 3 : HEADS)));
    }
    auto check = [&](Natural k, long slice) {
      // Starts and minimums only in the direct form, where they are naturals.
      const std::vector<Natural> expect = Expected(k);
      // Only the direct form uses Materialised_Check, because pair elements are not naturals; the
      // pair form reads the walk itself below.
      if (form)
        return Materialised_Check(
            *rt, N(k), expect, slice, rng, [this](Natural v) { return N(v); }, HEADS * 3);
      std::vector<Natural> got;
      for (int i = 0; i < 3000; i++) {
        Timer_data.isoff = false;
        countdown = slice;
        BagRunTime_Found found = rt->Find(N(k), Recno_Ref());
        // The countdown is cleared after Find, so the walk that follows is not cut; a pending
        // answer or an expired slice means another try.
        countdown = 0;
        bool pending = found.first.second.Pending() || Timer::IsOff();
        got.clear();
        for (Recno_Ref r = found.first.first; r && !pending;) {
          got.push_back(H(*pair).GetHead(r)->GetNatural() * 1000 + H(*pair).GetTail(r)->GetNatural());
          // Without a cursor the answer is only the first element.
          r = found.second ? found.second->StepNext(Recno_Ref()).first : Recno_Ref();
        }
        delete found.second;
        Timer_data.isoff = false;
        Recno::Reset();
        // Tries repeat until an answer is not pending, at most 3000 times.
        if (!pending) return std::string(got == expect ? "" : " walk");
      }
      return std::string(" never ready");
    };
    // A slice of 0 never turns the timer off, so each key is first read whole in one go.
    for (Natural k = 1; k <= KEYS; k++) ASSERT_EQ(check(k, 0), "") << "key " << k;
    size_t most = 0;
    for (int round = 0; round < 16; round++) {
      for (int c = 0, changes = 1 + int(rng() % 4); c < changes; c++) {
        Natural k = 1 + Natural(rng() % KEYS);
        switch (rng() % 4) {
          case 0:
            AddRight(k, element());
            break;
          case 1:
            if (!model.right[k].empty())
              DropRight(k, *std::next(model.right[k].begin(), long(rng() % model.right[k].size())));
            break;
          case 2:
            AddLeft(k, 1 + Natural(rng() % (form ? HEADS * 3 : HEADS)));
            break;
          default:
            if (!model.left[k].empty())
              DropLeft(k, *std::next(model.left[k].begin(), long(rng() % model.left[k].size())));
        }
      }
      // Changes are recalculated before any check reads the bag.
      RecalculateAll();
      for (Natural k = 1; k <= KEYS; k++)
        EXPECT_EQ(check(k, 30 + long(rng() % 300)), "") << "round " << round << " key " << k;
      most = std::max(most, Engine().parts.Size());
      // Commits after rounds 4, 9 and 14.
      if (round % 5 == 4) Commit();
    }
    // At some round there must have been more than 8 parts, twice the key count, which shows that
    // slicing really split walks.
    EXPECT_GT(most, 2 * KEYS);
  }
}

using IntersectBagDeathTest = IntersectBagTest;

TEST_F(IntersectBagDeathTest, AMergeStepWithAnEndedSideIsFatal) {
  Make(true);
  Fill(1, {1}, {1});
  IntersectBag_Definition& d = Engine().definition;
  Categorizer_Cursor noleft;
  noleft.minor.first = N(1);
  // With major empty and only minor set, the step is fatal with one report; the reverse case gives
  // the other.
  EXPECT_DEATH(d.StepNext(noleft), "Error #7in47");
  Categorizer_Cursor noright;
  noright.major.first = N(1);
  EXPECT_DEATH(d.StepNext(noright), "Error #7in48");
}

}  // namespace
