// A randomised model of the sorted views and their users: stored sets per
// group, a stored order column (null for some elements), stored index,
// group and position columns. After random inserts, removals and writes,
// engine steps cut at random by the time slice, and commits, the views
// both ways, every equal-bag walk (with starts and parcels) and every
// search both ways must equal std::sort of the (order, element) pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "objects/equalba.h"
#include "objects/searchco.h"
#include "runtime/sorter.h"
#include "storedfix.h"

namespace {

constexpr Natural GROUPS = 4;
constexpr Natural ELEMENTS = 40;
constexpr Natural ORDERS = 6;  // order values 1..ORDERS
constexpr Natural KEYS = 6;

class SortModelTest : public BagKindTest {
 protected:
  void TearDown() override {
    stored_step_work = 0;
    Sorter_Erase();
    BagKindTest::TearDown();
  }

  // (order, element) of a group, ascending.
  std::vector<std::pair<Natural, Natural>> Pairs(Natural g) {
    std::vector<std::pair<Natural, Natural>> out;
    for (Natural e : d->sets.sets[g])
      if (d->order.Has(e)) out.emplace_back(d->order.values.at(e), e);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads until nothing is pending.
  template <class F>
  auto Settled(F read) {
    for (int i = 0;; i++) {
      SliceOff(false);
      auto result = read();
      if (!result.second || i > 50) {
        EXPECT_FALSE(result.second) << "still pending";
        return result.first;
      }
    }
  }
  std::string View(Sorter<-1>& s, Natural g) {
    return Settled([&] {
      Categorizer_PersistentCursor cursor;
      Recno_Level first = s.SorterFind(N(g), Recno_Ref(), cursor, false, true);
      std::string out;
      for (Recno_Ref r = first.first; r; r = s.StepNext(cursor.cursor)) out += Show(r) + " ";
      return std::make_pair(out, first.second.Pending());
    });
  }
  std::string EqualWalk(BagRunTime& rt, Natural key, Natural start) {
    return Settled([&] {
      BagRunTime_Found found = rt.Find(N(key), start ? N(start) : Recno_Ref());
      std::string out;
      bool pending = found.first.second.Pending();
      for (Recno_Ref r = found.first.first; r;) {
        out += Show(r) + " ";
        Recno_Level next = found.second ? found.second->StepNext(Recno_Ref()) : Recno_Level();
        pending = pending || next.second.Pending();
        r = next.first;
      }
      delete found.second;
      return std::make_pair(out, pending);
    });
  }

  void Check(int round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (Natural g = 1; g <= GROUPS; g++) {
      std::vector<std::pair<Natural, Natural>> pairs = Pairs(g);
      std::string up, down;
      for (auto& [o, e] : pairs) up += std::to_string(o) + ":" + std::to_string(e) + " ";
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        down += std::to_string(it->first) + ":" + std::to_string(it->second) + " ";
      EXPECT_EQ(View(*ascending, g), up) << "group " << g;
      EXPECT_EQ(View(*descending, g), down) << "group " << g;
    }
    for (Natural k = 1; k <= KEYS; k++) {
      SCOPED_TRACE(testing::Message() << "key " << k);
      const bool hasgroup = d->group.Has(k);
      std::vector<std::pair<Natural, Natural>> pairs =
          hasgroup ? Pairs(d->group.values.at(k)) : decltype(pairs)();
      // Equal bag, from several starts.
      for (Natural start : {Natural(0), Natural(1 + rng() % ELEMENTS)}) {
        std::string expected;
        if (d->index.Has(k))
          for (auto& [o, e] : pairs)
            if (o == d->index.values.at(k) && (!start || e >= start)) expected += std::to_string(e) + " ";
        EXPECT_EQ(EqualWalk(*equal, k, start), expected) << "from " << start;
      }
      // Searches both ways.
      std::string up = "-", down = "-";
      const bool hasp = d->position.Has(k);
      const Natural p = hasp ? d->position.values.at(k) : 0;
      for (auto& [o, e] : pairs)
        if (!hasp || o > p) {
          up = std::to_string(e);
          break;
        }
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (!hasp || it->first < p) {
          down = std::to_string(it->second);
          break;
        }
      EXPECT_EQ(Settled([&] {
                  Recno_Level r = searchup->Get2(N(k), nullptr);
                  return std::make_pair(Show(r.first), r.second.Pending());
                }),
                up);
      EXPECT_EQ(Settled([&] {
                  Recno_Level r = searchdown->Get2(N(k), nullptr);
                  return std::make_pair(Show(r.first), r.second.Pending());
                }),
                down);
    }
    // Parcels of an equal-bag walk stay in the run, ascending, unique.
    for (Natural k = 1; k <= KEYS; k++) {
      if (!d->group.Has(k) || !d->index.Has(k)) continue;
      BagRunTime_Found found = equal->Find(N(k), Recno_Ref());
      if (found.second && !found.first.second.Pending()) {
        const Sorted00 points = found.second->LimitedParcel(Recno_Ref());
        EXPECT_LE(points.size(), 63u);
        Natural last = found.first.first->GetNatural();
        for (size_t i = 0; i < points.size(); i++) {
          const Natural e = Recno_Ref(points[i])->GetNatural();
          EXPECT_GT(e, last);
          EXPECT_TRUE(d->order.Has(e) && d->order.values.at(e) == d->index.values.at(k)) << e;
          last = e;
        }
      }
      delete found.second;
    }
  }

  void RecalculateWithCuts() {
    for (int i = 0; i < 4000 && !Depend::Empty(); i++) {
      cut_countdown = rng() % 2 ? int(rng() % 6) : -1;
      Depend::Step(0);
      cut_countdown = -1;
      SliceOff(false);
    }
    ASSERT_TRUE(Depend::Empty());
  }

  void Change() {
    for (int changes = 1 + rng() % 5; changes > 0; changes--) {
      switch (rng() % 5) {
        case 0:
        case 1:
          d->sets.Change(1 + rng() % GROUPS, 1 + rng() % ELEMENTS, rng() % 3 != 0);
          break;
        case 2:
          if (rng() % 5 == 0)
            d->order.Erase(1 + rng() % ELEMENTS);
          else
            d->order.Write(1 + rng() % ELEMENTS, 1 + rng() % ORDERS);
          break;
        case 3:
          if (rng() % 6 == 0)
            d->index.Erase(1 + rng() % KEYS);
          else
            d->index.Write(1 + rng() % KEYS, 1 + rng() % ORDERS);
          break;
        default:
          if (rng() % 2)
            d->group.Write(1 + rng() % KEYS, 1 + rng() % GROUPS);
          else if (rng() % 4 == 0)
            d->position.Erase(1 + rng() % KEYS);
          else
            d->position.Write(1 + rng() % KEYS, 1 + rng() % (ORDERS + 1));
      }
    }
  }

  void Run(uint32_t seed) {
    rng.seed(seed);
    d = std::make_unique<Data>();
    // Walks of a group cost enough to be kept as parts, not only cached.
    stored_step_work = 10;
    for (Natural g = 1; g <= GROUPS; g++)
      for (Natural e = 1; e <= ELEMENTS; e++)
        if (rng() % 2) d->sets.Change(g, e, true);
    for (Natural e = 1; e <= ELEMENTS; e++)
      if (rng() % 6) d->order.Write(e, 1 + rng() % ORDERS);
    for (Natural k = 1; k <= KEYS; k++) {
      if (k != KEYS) d->group.Write(k, 1 + rng() % GROUPS);
      if (k != 1) d->index.Write(k, 1 + rng() % ORDERS);
      if (k != 2) d->position.Write(k, 1 + rng() % (ORDERS + 1));
    }
    TestSetBag& bag = OwnBag(new TestSetBag(*n, d->sets));
    TestValueColumn& o = Own(new TestValueColumn(*n, *n, d->order, false));
    TestValueColumn& i = Own(new TestValueColumn(*n, *n, d->index, false));
    TestValueColumn& gr = Own(new TestValueColumn(*n, *n, d->group, false));
    TestValueColumn& pos = Own(new TestValueColumn(*n, *n, d->position, false));
    EqualBag& eq = OwnBag(
        new EqualBag(Re<Bag>(bag), Re<Column>(o), Re<Column>(i), Re<Column>(gr), Re<Holder>(*pair), "eq"));
    equal = &Rb(eq);
    searchup = &Rt(Own(new SearchColumn(Re<Bag>(bag), Re<Column>(o), true, Re<Column>(pos), Re<Column>(gr),
                                        Re<Holder>(*pair), "up")));
    searchdown = &Rt(Own(new SearchColumn(Re<Bag>(bag), Re<Column>(o), false, Re<Column>(pos), Re<Column>(gr),
                                          Re<Holder>(*pair), "down")));
    ASSERT_EQ(Sorter_Count(), 2u);
    ascending = &Sorter_Create(*pair, bag, o, true, "x");
    descending = &Sorter_Create(*pair, bag, o, false, "x");
    Check(-1);
    for (int round = 0; round < 30 && !HasFailure(); round++) {
      if (rng() % 6 == 0) Commit();
      Change();
      RecalculateWithCuts();
      Check(round);
    }
  }

  struct Data {
    StoredSets sets;
    StoredValues order, index, group, position;
  };
  std::mt19937 rng;
  std::unique_ptr<Data> d;
  BagRunTime* equal = nullptr;
  ColumnRunTime* searchup = nullptr;
  ColumnRunTime* searchdown = nullptr;
  Sorter<-1>* ascending = nullptr;
  Sorter<-1>* descending = nullptr;
};

TEST_F(SortModelTest, ViewsEqualBagsAndSearchesFollowTheStoredData) {
  for (uint32_t seed = 1; seed <= 4 && !HasFailure(); seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Run(seed);
    TearDown();
    SetUp();
  }
}

}  // namespace
