// The equal bag (head, head range, self range and the sorted view) and the
// search column (sorted view, or the bag itself for an ascending self
// order): their runs, starts, parcels, levels and shared views.
#include <gtest/gtest.h>

#include <set>

#include "bagkindfix.h"
#include "objects/equalba.h"
#include "objects/searchco.h"
#include "runtime/sorter.h"

namespace {

// A map column that is taken for the identity or for a pair's head.
class ShapedColumn : public MapColumn {
 public:
  using MapColumn::MapColumn;
  // Each override answers only from the public flag below, and both flags start false, so a test
  // sets one before running the bag or column that takes this column as its order.
  bool IsSelf() override { return self; }
  bool IsHead() override { return head; }
  bool self = false, head = false;
};

// A column whose values are pairs of naturals, per natural record.
struct PairPlan {
  // Keyed by the natural of the input record; a record with no entry, or a null record, reads as a
  // null value.
  std::map<Natural, std::pair<Natural, Natural>> values;
};
// Keeps the holder, type and plan as plain pointers, so all three must outlive the column and its
// run time; Run hands the column to the secondary column built from PairMapEvaluator.
class PairMapColumn : public Column {
 public:
  PairMapColumn(Holder& holder, Holder& type, PairPlan& plan)
      : Column("pairs"), holder(&holder), type(&type), plan(&plan) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type); }
  void Run() override;
  Holder *holder, *type;
  PairPlan* plan;
};
class PairMapEvaluator {
 public:
  PairPlan& p;
  HolderRunTime_Base& type;
  HolderRunTime_Base& n;
  const HolderRunTime_Base& holder;
  // Caches references for the column's lifetime; n is the head type of the pair type, used to
  // build both parts of each answer.
  explicit PairMapEvaluator(PairMapColumn& o)
      : p(*o.plan),
        type(*o.TypeOf()->RunTime()),
        n(*o.TypeOf()->HeadType()->RunTime()),
        holder(*o.HolderOf()->RunTime()) {}
  // Looks up the record's natural and builds a pair of the head type from the plan's two numbers,
  // so record 1 with entry {2, 3} answers the pair (2, 3); a null or unlisted record gives a null
  // result.
  Recno_Ref GetStatic(const Recno_Ref& r, Shareable_Values*) {
    auto it = r ? p.values.find(r->GetNatural()) : p.values.end();
    if (it == p.values.end()) return Recno_Ref();
    return type.CreateBuild(n.CreateNatural(it->second.first), n.CreateNatural(it->second.second));
  }
  // Every answer is at level 1, so this column is never pending, whatever the plan holds.
  Recno_Level Get(const Recno_Ref& r, Shareable_Values* s) { return Recno_Level(GetStatic(r, s), Level(1)); }
  // Zero cost, no dependencies to mark, and Reverse gives back its input unchanged.
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

// A bag of pairs of naturals per natural group, with a plain cursor whose
// parcel offers every later element.
struct PairBagPlan {
  // std::set keeps each group's pairs in ascending head-then-tail order, and Find builds its
  // records in that order; the skip loops below stop at the first record not below start, which is
  // the first one at or past start only when records ascend.
  std::map<Natural, std::set<std::pair<Natural, Natural>>> sets;
};
class PairListBag : public Bag {
 public:
  PairListBag(Holder& key, Holder& element, PairBagPlan& plan)
      : Bag("pairbag"), key(&key), element(&element), plan(&plan) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(key); }
  Re<Holder> Base() override { return Re<Holder>::Of(element); }
  void Run() override;
  Holder *key, *element;
  PairBagPlan* plan;
};
// Holds the whole group's records by value; pos is the index of the element last returned.
class PairListCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  std::vector<Recno_Ref> records;
  size_t pos;
  PairListCursor(std::vector<Recno_Ref> records, size_t pos) : records(std::move(records)), pos(pos) {}
  // Moves one past the current element, then, if start is given, skips records comparing below it.
  // For records 1..5 at pos 0 with start 4, pos goes to 1, skips 2 and 3, and returns 4; past the
  // end it returns null at level 1.
  Recno_Level StepNext(const Recno_Ref& start) override {
    pos++;
    while (start && pos < records.size() && records[pos].FullCompareNN(start) < 0) pos++;
    return Recno_Level(pos < records.size() ? records[pos] : Recno_Ref(), Level(1));
  }
  // Offers only the elements after the current one, and stops as soon as the callback refuses one.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    for (size_t i = pos + 1; i < records.size(); i++)
      if (!callback.Push(records[i])) return;
  }
};
class PairListEvaluator {
 public:
  PairBagPlan& p;
  HolderRunTime_Base& element;
  HolderRunTime_Base& n;
  const HolderRunTime_Base& key;
  explicit PairListEvaluator(PairListBag& o)
      : p(*o.plan),
        element(*o.element->RunTime()),
        n(*o.element->HeadType()->RunTime()),
        key(*o.key->RunTime()) {}
  // k must be non-null; operator[] adds an empty set for an unlisted group, which then finds
  // nothing. When no record is at or past start the answer is null with no cursor; otherwise the
  // returned cursor is new and the caller deletes it, as the tests do.
  BagRunTime_Found Find(const Recno_Ref& k, const Recno_Ref& start) {
    std::vector<Recno_Ref> records;
    for (const auto& [h, t] : p.sets[k->GetNatural()])
      records.push_back(element.CreateBuild(n.CreateNatural(h), n.CreateNatural(t)));
    size_t i = 0;
    while (start && i < records.size() && records[i].FullCompareNN(start) < 0) i++;
    if (i >= records.size()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    Recno_Ref first = records[i];
    return BagRunTime_Found(Recno_Level(first, Level(1)), new PairListCursor(std::move(records), i));
  }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return element; }
  const HolderRunTime_Base& HolderOf() { return key; }
};

}  // namespace

// These specializations tie the ids used by the two Run methods below to the evaluators above.
template <>
struct SecondaryColumn_Params<-1401> {
  typedef PairMapEvaluator Evaluator;
};
template <>
struct SecondaryBag_Params<-1402> {
  typedef PairListEvaluator Evaluator;
};
void PairMapColumn::Run() { SecondaryColumn<-1401>::Create(*this); }
void PairListBag::Run() { SecondaryBag<-1402>::Create(*this); }

namespace {

class IndexesTest : public BagKindTest {
 protected:
  void TearDown() override {
    // Sorted views are erased before the base teardown, so the Sorter_Count checks in each test
    // count only views that test built.
    Sorter_Erase();
    BagKindTest::TearDown();
  }
  ShapedColumn& Shaped(MapPlan& plan, Holder* type = nullptr) {
    // Naming by the column count gives each shaped column a distinct name; the holder is always n,
    // and the type is n unless one is passed.
    return Own(new ShapedColumn("shaped" + std::to_string(columns.size()), *n, type ? *type : *n, plan));
  }
  // The element records of a parcel, shown.
  static std::string Parcel(BagRunTime_Cursor<Recno_Ref>& cursor) {
    std::string out;
    // Asks for the parcel with a null start and joins the shown records with single spaces; an
    // empty parcel gives an empty string.
    for (const std::string& s : Shown(cursor.LimitedParcel(Recno_Ref()))) out += (out.empty() ? "" : " ") + s;
    return out;
  }
};

TEST_F(IndexesTest, EqualBagOverTheSortedView) {
  ListPlan list;
  list.sets = {{1, {1, 2, 3, 4, 5, 6}}};
  MapPlan order, index, group;
  // Elements 1, 3 and 6 share order value 2, element 2 has 1 and element 4 has 5, so key 1 (index
  // 2) walks "1 3 6", key 2 (index 5) walks "4", and key 3 (index 7) finds nothing.
  order.values = {{1, 2}, {2, 1}, {3, 2}, {4, 5}, {6, 2}};  // 5 has none
  group.values = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};  // key 9: no group
  index.values = {{1, 2}, {2, 5}, {3, 7}, {9, 2}};          // key 4: no index
  index.cost = Cost(5);
  ListBag& source = List(list);
  MapColumn& o = Map(order);
  EqualBag& equal = OwnBag(new EqualBag(Re<Bag>(source), Re<Column>(o), Re<Column>(Map(index)),
                                        Re<Column>(Map(group)), Re<Holder>(*pair), "eq"));
  BagRunTime& rt = Rb(equal);
  // A single sorted view serves this bag, built from the list and the order column.
  EXPECT_EQ(Sorter_Count(), 1u);
  EXPECT_EQ(&rt.TypeOf(), &H(*n));
  struct Case {
    Natural key, start;  // start 0: none
    const char* walk;
  } cases[] = {{1, 0, "1 3 6 -"}, {1, 3, "3 6 -"}, {1, 4, "6 -"}, {1, 7, "-"},
               {2, 0, "4 -"},     {3, 0, "-"},     {4, 0, "-"},   {9, 0, "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.start));
    EXPECT_EQ(Walk(rt, N(c.key), c.start ? N(c.start) : Recno_Ref()), c.walk);
  }
  // A step with a start seeks within the run.
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  // From the run's first element 1, a start of 4 skips 3 and lands on 6; the next plain step runs
  // off the run's end.
  EXPECT_EQ(Show(found.second->StepNext(N(4)).first), "6");
  EXPECT_EQ(Show(found.second->StepNext(Recno_Ref()).first), "-");
  delete found.second;
  found = rt.Find(N(1), Recno_Ref());
  EXPECT_EQ(Show(found.second->StepNext(N(7)).first), "-");
  delete found.second;
  // A null group answers at level 1 even beside a pending index.
  index.level = Level(-1);
  found = rt.Find(N(9), Recno_Ref());
  EXPECT_EQ(found.first.second.Get(), 1);
  EXPECT_EQ(found.second, nullptr);
  EXPECT_TRUE(rt.Find(N(1), Recno_Ref()).first.second.Pending());
  index.level = Level(1);
  // Cost: the index column's plus one, asked at every call.
  EXPECT_EQ(rt.GetMaxCost().Value(), 6u);
  // Marks: index, group, then the view's bag and order column once.
  rt.FlagDependencies(2);
  EXPECT_EQ(index.flagged, (std::vector<uint32_t>{2}));
  EXPECT_EQ(group.flagged, (std::vector<uint32_t>{2}));
  EXPECT_EQ(order.flagged, (std::vector<uint32_t>{2}));
  EXPECT_EQ(list.flagged, (std::vector<uint32_t>{2}));
}

TEST_F(IndexesTest, EqualBagParcelsStopAtTheEndOfTheRun) {
  ListPlan list;
  MapPlan order, index, group;
  for (Natural e = 1; e <= 600; e++) {
    list.sets[1].push_back(e);
    // Order values cycle 1, 2, 0; index 1 picks the run 1, 4, 7, ..., whose last member is 598,
    // since 599 and 600 have values 2 and 0.
    order.values[e] = e % 3;
  }
  group.values = {{1, 1}};
  index.values = {{1, 1}};
  EqualBag& equal = OwnBag(new EqualBag(Re<Bag>(List(list)), Re<Column>(Map(order)), Re<Column>(Map(index)),
                                        Re<Column>(Map(group)), Re<Holder>(*pair), "eq"));
  BagRunTime& rt = Rb(equal);
  std::string all = Walk(rt, N(1));
  EXPECT_EQ(all.substr(0, 8), "1 4 7 10");
  EXPECT_EQ(all.substr(all.size() - 6), " 598 -");
  // Split points lie in the run (order value 1), ascending.
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  // Nine steps move the cursor from the run's first element to its tenth, 28, so the parcel covers
  // only the rest of the run.
  for (int i = 0; i < 9; i++) found.second->StepNext(Recno_Ref());
  const Sorted00 points = found.second->LimitedParcel(Recno_Ref());
  delete found.second;
  ASSERT_GT(points.size(), 0u);
  Natural last = 0;
  for (size_t i = 0; i < points.size(); i++) {
    const Natural e = Recno_Ref(points[i])->GetNatural();
    EXPECT_EQ(e % 3, 1u);
    EXPECT_GT(e, last);
    last = e;
  }
}

// Lookups over a long run often enough that the run keeps search keys: a
// walk then ends at the next order value by its key, as it did by its
// record, from the run's start, its middle and its end.
TEST_F(IndexesTest, EqualBagWalksEndAtTheNextOrderValueOverAKeyedRun) {
  ListPlan list;
  MapPlan order, index, group;
  for (Natural e = 1; e <= 600; e++) {
    list.sets[1].push_back(e);
    // Order values run 1 to 5 in a cycle; key 6 maps to index 9, a value no element has, so its
    // walks are always empty.
    order.values[e] = 1 + e % 5;
  }
  group.values = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  index.values = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 9}};
  BagRunTime& rt = Rb(OwnBag(new EqualBag(Re<Bag>(List(list)), Re<Column>(Map(order)), Re<Column>(Map(index)),
                                          Re<Column>(Map(group)), Re<Holder>(*pair), "eq")));
  // Lists, in element order, every element from max(from, 1) to 600 whose order value equals
  // value, then "-"; from 597 with value 3 it gives "597 -".
  auto expected = [](Natural value, Natural from) {
    std::string out;
    for (Natural e = std::max<Natural>(from, 1); e <= 600; e++)
      if (1 + e % 5 == value) out += std::to_string(e) + " ";
    return out + "-";
  };
  for (int round = 0; round < 4; round++) {
    for (Natural key = 1; key <= 6; key++) {
      const Natural value = key == 6 ? 9 : key;
      SCOPED_TRACE("round " + std::to_string(round) + ", key " + std::to_string(key));
      EXPECT_EQ(Walk(rt, N(key)), expected(value, 1));
      // Starting at 597 tests a walk near the run's end, where each value has at most one element
      // left.
      EXPECT_EQ(Walk(rt, N(key), N(597)), expected(value, 597));
    }
  }
}

TEST_F(IndexesTest, EqualBagOverHeadsAndHeadRanges) {
  // One group holding (1, 1), (2, 1), (2, 2), (3, 3).
  PairBagPlan plan;
  // Within group 1, only (2, 1) and (2, 2) have head 2, which index 1 selects; index 4 for key 2
  // matches no head.
  plan.sets[1] = {{1, 1}, {2, 1}, {2, 2}, {3, 3}};
  PairListBag& source = OwnBag(new PairListBag(*n, *pair, plan));
  MapPlan order, index, group;
  group.values = {{1, 1}, {2, 1}};
  index.values = {{1, 2}, {2, 4}};
  ShapedColumn& head = Shaped(order);
  head.head = true;
  BagRunTime& rt = Rb(OwnBag(new EqualBag(Re<Bag>(source), Re<Column>(head), Re<Column>(Map(index)),
                                          Re<Column>(Map(group)), Re<Holder>(*pair), "head")));
  // A head order takes no sorted view: the bag's own pair order already groups elements by head.
  EXPECT_EQ(Sorter_Count(), 0u);
  struct Case {
    Natural key;
    Recno_Ref start;
    const char* walk;
  } cases[] = {{1, Recno_Ref(), "2:1 2:2 -"},
               {1, P(2, 2), "2:2 -"},
               {1, P(3, 1), "-"},
               {1, P(0, 9), "2:1 2:2 -"},
               {2, Recno_Ref(), "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.start));
    EXPECT_EQ(Walk(rt, N(c.key), c.start), c.walk);
  }
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  // The parcel from the first element 2:1 holds only 2:2; (3, 3) has another head and lies outside
  // the run.
  EXPECT_EQ(Parcel(*found.second), "2:2");  // stops at (3, 3)
  delete found.second;

  PairPlan ranges;
  // Key 1 takes heads 2 through 3, key 2 takes heads 4 through 9 and finds none, and key 3 takes
  // just head 1, so it needs the group entry added next.
  ranges.values = {{1, {2, 3}}, {2, {4, 9}}, {3, {1, 1}}};
  group.values[3] = 1;
  BagRunTime& range = Rb(OwnBag(new EqualBag(Re<Bag>(source), Re<Column>(head),
                                             Re<Column>(Own(new PairMapColumn(*n, *pair, ranges))),
                                             Re<Column>(Map(group)), Re<Holder>(*pair), "range")));
  // A start of (4, 0) sorts past every element with head 3, so the walk is empty; (0, 0) sorts
  // before all, so it walks the whole range.
  Case rangecases[] = {
      {1, Recno_Ref(), "2:1 2:2 3:3 -"}, {1, P(2, 2), "2:2 3:3 -"}, {1, P(4, 0), "-"},
      {1, P(0, 0), "2:1 2:2 3:3 -"},     {2, Recno_Ref(), "-"},     {3, Recno_Ref(), "1:1 -"}};
  for (const Case& c : rangecases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + Show(c.start));
    EXPECT_EQ(Walk(range, N(c.key), c.start), c.walk);
  }
  found = range.Find(N(1), Recno_Ref());
  EXPECT_EQ(Show(found.second->StepNext(P(4, 0)).first), "-");  // a start past the range
  delete found.second;
}

TEST_F(IndexesTest, EqualBagOverASelfRange) {
  ListPlan list;
  for (Natural e = 1; e <= 10; e++) list.sets[1].push_back(e);
  MapPlan order, group, single;
  group.values = {{1, 1}, {2, 1}};
  PairPlan ranges;
  // Key 1 selects elements 3 to 5; key 2's range 11 to 20 lies past element 10.
  ranges.values = {{1, {3, 5}}, {2, {11, 20}}};
  ShapedColumn& self = Shaped(order);
  self.self = true;
  // The order plan holds no values, yet the walks find elements: with the self flag set, elements
  // are ranged by themselves, not by the order column's values.
  BagRunTime& rt = Rb(OwnBag(new EqualBag(Re<Bag>(List(list)), Re<Column>(self),
                                          Re<Column>(Own(new PairMapColumn(*n, *pair, ranges))),
                                          Re<Column>(Map(group)), Re<Holder>(*pair), "self")));
  struct Case {
    Natural key, start;
    const char* walk;
  } cases[] = {{1, 0, "3 4 5 -"}, {1, 4, "4 5 -"}, {1, 6, "-"}, {1, 1, "3 4 5 -"}, {2, 0, "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.start));
    EXPECT_EQ(Walk(rt, N(c.key), c.start ? N(c.start) : Recno_Ref()), c.walk);
  }
  BagRunTime_Found found = rt.Find(N(1), Recno_Ref());
  EXPECT_EQ(Parcel(*found.second), "4 5");
  delete found.second;
  // An index of the order's own type is the range (i, i).
  single.values = {{1, 7}};
  BagRunTime& one = Rb(OwnBag(new EqualBag(Re<Bag>(List(list)), Re<Column>(self), Re<Column>(Map(single)),
                                           Re<Column>(Map(group)), Re<Holder>(*pair), "one")));
  // A plain index value 7 selects element 7 alone.
  EXPECT_EQ(Walk(one, N(1)), "7 -");
  // Neither self bag builds a sorted view.
  EXPECT_EQ(Sorter_Count(), 0u);
}

TEST_F(IndexesTest, EphemeralEqualBagsAreReportedWhenRun) {
  ListPlan list;
  MapPlan order, index, group;
  index.values = {{1, 1}};
  MapColumn& marker = Map(index);
  EqualBag& equal = OwnBag(new EqualBag(Re<Bag>(List(list)), Re<Column>(Map(order)), Re<Column>(marker),
                                        Re<Column>(Map(group)), Re<Holder>(*pair), "e9"));
  // The ephemeral flag is set before the run, which then logs exactly one warning naming the bag.
  equal.ephemeral = true;
  Rb(equal);
  EXPECT_EQ(Warnings("Running ephemeral EqualBag e9"), 1);
}

class SearchTest : public IndexesTest {
 protected:
  void SetUp() override {
    IndexesTest::SetUp();
    // Group 1: elements 1..5 with order values 2, 1, 2, 5 and none.
    list.sets = {{1, {1, 2, 3, 4, 5}}};
    order.values = {{1, 2}, {2, 1}, {3, 2}, {4, 5}};
    group.values = {{1, 1}};
  }
  // Every call builds a new list bag over the same plan and new position and group columns;
  // position and group are fixed while o and ascending vary.
  SearchColumn& Search(Column& o, bool ascending, const char* name = "s") {
    return Own(new SearchColumn(Re<Bag>(List(list)), Re<Column>(o), ascending, Re<Column>(Map(position)),
                                Re<Column>(Map(group)), Re<Holder>(*pair), name));
  }
  // The answer for record 1 with search value p (0: none).
  std::string At(ColumnRunTime& rt, Natural p) {
    // Erasing the entry leaves record 1 with no search value, which the cases below mark as 0.
    if (p)
      position.values[1] = p;
    else
      position.values.erase(1);
    return Show(rt.Get2(N(1), nullptr).first);
  }

  ListPlan list;
  MapPlan order, group, position;
};

TEST_F(SearchTest, TheFirstElementStrictlyAfterTheSearchValue) {
  ColumnRunTime& up = Rt(Search(Map(order), true));
  ColumnRunTime& down = Rt(Search(Map(order), false));
  struct Case {
    Natural p;
    const char *ascending, *descending;
  } cases[] = {{0, "2", "4"}, {1, "1", "-"}, {2, "4", "2"}, {3, "4", "3"}, {5, "-", "3"}, {9, "-", "4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(At(up, c.p), c.ascending);
    EXPECT_EQ(At(down, c.p), c.descending);
  }
  // The two directions build two views.
  EXPECT_EQ(Sorter_Count(), 2u);
  // No group: null at level 1, the position not read.
  group.values.clear();
  const int gets = position.gets;
  Recno_Level none = up.Get2(N(1), nullptr);
  EXPECT_FALSE(none.first);
  EXPECT_EQ(none.second.Get(), 1);
  EXPECT_EQ(position.gets, gets);
  // A pending position: the level says so and the static read warns.
  group.values = {{1, 1}};
  // A pending position makes Get2 report pending; GetStatic2 still answers but logs one warning.
  position.level = Level(-1);
  EXPECT_TRUE(up.Get2(N(1), nullptr).second.Pending());
  up.GetStatic2(N(1), nullptr);
  EXPECT_EQ(Warnings("ISOFF - SearchColumn::GetStatic with pending"), 1);
}

TEST_F(SearchTest, AnAscendingSelfOrderSearchesTheBagAsTheViewWould) {
  list.sets = {{1, {1, 3, 5}}, {2, {}}};
  // Each element's order value equals the element, so the viewed search sees the same order as the
  // direct one.
  order.values = {{1, 1}, {3, 3}, {5, 5}};  // the identity, as a view sees it
  ShapedColumn& self = Shaped(order);
  self.self = true;
  ColumnRunTime& direct = Rt(Search(self, true, "direct"));
  // The ascending self search reads the bag directly and builds no view.
  EXPECT_EQ(Sorter_Count(), 0u);
  ColumnRunTime& viewed = Rt(Search(Map(order), true, "viewed"));
  for (Natural g : {1, 2})
    for (Natural p = 0; p <= 6; p++) {
      SCOPED_TRACE(std::to_string(g) + " after " + std::to_string(p));
      // Group 2 holds no elements, so both searches answer "-" for every search value there.
      group.values[1] = g;
      EXPECT_EQ(At(direct, p), At(viewed, p));
    }
  group.values[1] = 1;
  // 3 is the first element above 1, and no element lies above 5.
  EXPECT_EQ(At(direct, 1), "3");
  EXPECT_EQ(At(direct, 5), "-");
  // A descending self order takes a view.
  Rt(Search(self, false, "down"));
  // Only the viewed and descending searches built views, so the count is two.
  EXPECT_EQ(Sorter_Count(), 2u);
}

TEST_F(SearchTest, SearchColumnsOverOneBagAndOrderShareTheirView) {
  MapColumn& o = Map(order);
  ColumnRunTime& a = Rt(Search(o, true, "a"));
  // bags.back() is the list bag made for column a; the second column reuses that bag and the same
  // order column but takes a new pair holder.
  ListBag& bag = *static_cast<ListBag*>(bags.back());
  SearchColumn& second = Own(new SearchColumn(Re<Bag>(bag), Re<Column>(o), true, Re<Column>(Map(position)),
                                              Re<Column>(Map(group)), Re<Holder>(Pair(*n, *n)), "b"));
  ColumnRunTime& b = Rt(second);
  // Same bag and order column, so the second column builds no view of its own.
  EXPECT_EQ(Sorter_Count(), 1u);
  EXPECT_EQ(At(a, 1), At(b, 1));
}

}  // namespace
