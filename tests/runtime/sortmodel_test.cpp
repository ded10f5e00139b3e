// A randomised model of the sorted views and their users: stored sets per
// group, a stored order column (null for some elements), stored index,
// group and position columns. After random inserts, removals and writes,
// engine steps cut at random by the time slice, and commits, the views
// both ways, every equal-bag walk (with starts and parcels) and every
// search both ways must equal std::sort of the (order, element) pairs.
// The equal bag's direct shapes run on the same changes: a head order over
// stored sets of pairs (one index value, or a range of them) and a self
// order over the stored sets (one element, or a range of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "objects/equalba.h"
#include "objects/searchco.h"
#include "runtime/sorter.h"
#include "storedfix.h"

namespace {

// A stored set of (head, tail) pairs per group.
typedef StoredSetsOf<std::pair<Natural, Natural>> StoredPairSets;

// Walks a copy of a group's pairs; a parcel pushes every stride-th later
// pair, the stride being the pairs passed since Find.
class PairSetCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  // Copy of the group's pair records in order, taken at Find.
  std::vector<Recno_Ref> records;
  // pos is the current record; initial is where Find left it, so pos - initial counts the steps
  // made.
  size_t pos, initial;

  PairSetCursor(std::vector<Recno_Ref> records, size_t pos)
      : records(std::move(records)), pos(pos), initial(pos) {}
  // Each step adds to the work counter, moves one record on, then skips records below start. Past
  // the end it gives null; every answer is at level 1.
  Recno_Level StepNext(const Recno_Ref& start) override {
    Counter::Increase(stored_step_work);
    pos++;
    while (start && pos < records.size() && records[pos].FullCompareNN(start) < 0) pos++;
    return Recno_Level(pos < records.size() ? records[pos] : Recno_Ref(), Level(1));
  }
  // Worked: Find at 2 and two steps to 4 give stride 3, so records 7, 10, 13 and so on are pushed.
  // A false Push stops the parcel.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    const size_t stride = pos - initial + 1;
    for (size_t i = pos + stride; i < records.size(); i += stride)
      if (!callback.Push(records[i])) return;
  }
};

// A bag from naturals to pair records that reads one stored pair set per group. Run makes its
// run-time through strategy -1501.
class PairSetBag : public Bag {
 public:
  PairSetBag(Holder& n, Holder& pair, StoredPairSets& sets)
      : Bag("pairsets"), n(&n), pair(&pair), sets(&sets) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(n); }
  Re<Holder> Base() override { return Re<Holder>::Of(pair); }
  void Run() override;

  Holder* n;
  Holder* pair;
  StoredPairSets* sets;
};

// Evaluator for the pair-set bag: s is the stored model, element is the pair holder's run-time
// that builds records, and n is the natural holder's.
class PairSetEvaluator {
 public:
  StoredPairSets& s;
  HolderRunTime_Base& element;
  HolderRunTime_Base& n;

  explicit PairSetEvaluator(PairSetBag& o) : s(*o.sets), element(*o.pair->RunTime()), n(*o.n->RunTime()) {}

  // A null key reads group 0. The read of group k's segment is registered before the pairs are
  // read. Every pair is built as a record and the cursor skips to the start. An exhausted group
  // gives a null answer with no cursor.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    const Natural k = key ? key->GetNatural() : 0;
    Depend::SegmentRead(s.Segment(k));
    std::vector<Recno_Ref> records;
    for (const auto& [head, tail] : s.sets[k])
      records.push_back(element.CreateBuild(n.CreateNatural(head), n.CreateNatural(tail)));
    size_t at = 0;
    while (start && at < records.size() && records[at].FullCompareNN(start) < 0) at++;
    if (at == records.size()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    const Recno_Ref first = records[at];
    return BagRunTime_Found(Recno_Level(first, Level(1)), new PairSetCursor(std::move(records), at));
  }
  // A fixed cost of 1; there are no dependencies to mark.
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return element; }
  const HolderRunTime_Base& HolderOf() { return n; }
};

// A stored column from keys to (low, high) ranges of naturals.
typedef StoredValuesOf<std::pair<Natural, Natural>> StoredRanges;

// A column from keys to (low, high) pairs read from a stored model. Its run-time comes from
// strategy -1502.
class RangeColumn : public Column {
 public:
  RangeColumn(Holder& n, Holder& pair, StoredRanges& v) : Column("ranges"), n(&n), pair(&pair), v(&v) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(n); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(pair); }
  void Run() override;

  Holder* n;
  Holder* pair;
  StoredRanges* v;
};

// StoredValuesEvaluator does the reads; Make only turns a stored range into a pair record of two
// naturals.
class RangeEvaluator : public StoredValuesEvaluator<std::pair<Natural, Natural>, RangeEvaluator> {
 public:
  HolderRunTime_Base& n;

  explicit RangeEvaluator(RangeColumn& o)
      : StoredValuesEvaluator(*o.v, *o.pair->RunTime(), *o.n->RunTime()), n(*o.n->RunTime()) {}

  Recno_Ref Make(const std::pair<Natural, Natural>& range) {
    return type.CreateBuild(n.CreateNatural(range.first), n.CreateNatural(range.second));
  }
};

// A stored column taken for the identity or for a pair's head.
class ShapedValueColumn : public TestValueColumn {
 public:
  // Reads stored values like a plain test column, but tells the equal bag whether it is the
  // identity order (self) or a pair's head order.
  ShapedValueColumn(Holder& n, StoredValues& v, bool self) : TestValueColumn(n, n, v, false), self(self) {}
  bool IsSelf() override { return self; }
  bool IsHead() override { return !self; }
  bool self;
};

}  // namespace

// Binds the test evaluators to the strategy codes that PairSetBag::Run and RangeColumn::Run
// create.
template <>
struct SecondaryBag_Params<-1501> {
  typedef PairSetEvaluator Evaluator;
};
template <>
struct SecondaryColumn_Params<-1502> {
  typedef RangeEvaluator Evaluator;
};
void PairSetBag::Run() { SecondaryBag<-1501>::Create(*this); }
void RangeColumn::Run() { SecondaryColumn<-1502>::Create(*this); }

namespace {

// Model sizes. Small ranges make equal order values, shared groups and repeated keys common.
constexpr Natural GROUPS = 4;
constexpr Natural ELEMENTS = 40;
constexpr Natural ORDERS = 6;  // order values 1..ORDERS
constexpr Natural KEYS = 6;

class SortModelTest : public BagKindTest {
 protected:
  // Resets the step-work counter that Run raised and empties the view registry before the
  // fixture's own teardown.
  void TearDown() override {
    stored_step_work = 0;
    Sorter_Erase();
    BagKindTest::TearDown();
  }

  // (order, element) of a group, ascending.
  std::vector<std::pair<Natural, Natural>> Pairs(Natural g) { return OrderPairs(d->sets.sets[g], d->order); }
  // Reads until nothing is pending.
  template <class F>
  auto Settled(F read) {
    // Retries with the slice back on until the read is no longer pending. After more than 50
    // retries the pending result fails the test instead of looping forever. read returns a pair of
    // (value, pending).
    for (int i = 0;; i++) {
      SliceOff(false);
      auto result = read();
      if (!result.second || i > 50) {
        EXPECT_FALSE(result.second) << "still pending";
        return result.first;
      }
    }
  }
  // A group's view from no start, as "order:element " items. It counts as pending if the first
  // read was.
  std::string View(Sorter<-1>& s, Natural g) {
    return Settled([&] {
      Categorizer_PersistentCursor cursor;
      Recno_Level first = s.SorterFind(N(g), Recno_Ref(), cursor, false, true);
      std::string out;
      for (Recno_Ref r = first.first; r; r = s.StepNext(cursor.cursor)) out += Show(r) + " ";
      return std::make_pair(out, first.second.Pending());
    });
  }
  // Start 0 stands for no start.
  std::string EqualWalk(BagRunTime& rt, Natural key, Natural start) {
    return EqualWalk(rt, key, start ? N(start) : Recno_Ref());
  }
  // A walk is pending if its first answer or any step was. The cursor is freed after the walk.
  std::string EqualWalk(BagRunTime& rt, Natural key, const Recno_Ref& start) {
    return Settled([&] {
      BagRunTime_Found found = rt.Find(N(key), start);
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

  // Compares every reader with answers computed straight from the model.
  void Check(int round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (Natural g = 1; g <= GROUPS; g++) {
      // The pairs are ascending, so the descending view is the same list reversed.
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
      // A key without a group has no pairs, so every reader must give an empty answer for it.
      const bool hasgroup = d->group.Has(k);
      std::vector<std::pair<Natural, Natural>> pairs =
          hasgroup ? Pairs(d->group.values.at(k)) : decltype(pairs)();
      // Equal bag, from several starts.
      for (Natural start : {Natural(0), Natural(1 + rng() % ELEMENTS)}) {
        std::string expected;
        // The equal bag's run for key k holds the group's elements whose order equals k's index
        // value, from the start on. A key with no index value has no run.
        if (d->index.Has(k))
          for (auto& [o, e] : pairs)
            if (o == d->index.values.at(k) && (!start || e >= start)) expected += std::to_string(e) + " ";
        EXPECT_EQ(EqualWalk(*equal, k, start), expected) << "from " << start;
      }
      // Searches both ways.
      std::string up = "-", down = "-";
      // Search up wants the first element whose order is above k's position; search down wants the
      // last one below it. Without a position, the first or last element is taken. Worked: pairs
      // 2:5 3:1 4:7 with position 3 give 7 up and 5 down.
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
      // Only keys with both a group and an index value can have a parcel to check.
      if (!d->group.Has(k) || !d->index.Has(k)) continue;
      BagRunTime_Found found = equal->Find(N(k), Recno_Ref());
      // Parcels are taken only from a settled first answer. Each parcel holds at most 63 elements,
      // ascending above the first, all with the key's order value.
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
    CheckShapes();
  }

  // A model element of a direct shape: a pair (head, tail), or a natural
  // as (e, 0).
  typedef std::pair<Natural, Natural> Point;
  // One direct equal-bag shape: its run-time, whether its elements are pairs, and the model's run
  // for a key.
  struct Shape {
    const char* name;
    BagRunTime* rt;
    bool pairs;
    std::function<std::vector<Point>(Natural)> run;  // a key's run, ascending
  };

  // Converts model points to records and to text, and records back to points; a natural carries
  // tail 0.
  Recno_Ref Record(const Shape& s, const Point& p) { return s.pairs ? P(p.first, p.second) : N(p.first); }
  static std::string Text(const Shape& s, const Point& p) {
    return s.pairs ? std::to_string(p.first) + ":" + std::to_string(p.second) : std::to_string(p.first);
  }
  static Point PointOf(const Shape& s, const Recno_Ref& r) {
    return s.pairs ? Point(r->GetHead()->GetNatural(), r->GetTail()->GetNatural())
                   : Point(r->GetNatural(), 0);
  }
  // Past both ends of the stored values now and then.
  Point RandomPoint(const Shape& s) {
    return s.pairs ? Point(rng() % (ORDERS + 2), rng() % (ELEMENTS + 2))
                   : Point(1 + rng() % (ELEMENTS + 1), 0);
  }

  // The run of a direct shape: a head order over the pair sets or a self
  // order over the sets, by one index value or by a (low, high) range.
  std::vector<Point> DirectRun(Natural k, bool head, bool range) {
    std::vector<Point> out;
    if (!d->group.Has(k)) return out;
    const Natural g = d->group.values.at(k);
    Natural low, high;
    if (range) {
      const auto& ranges = head ? d->headranges.values : d->selfranges.values;
      auto it = ranges.find(k);
      if (it == ranges.end()) return out;
      low = it->second.first;
      high = it->second.second;
    } else {
      const StoredValues& index = head ? d->index : d->selfindex;
      if (!index.Has(k)) return out;
      low = high = index.values.at(k);
    }
    // The head shape filters pairs by their head; the self shape filters elements by their own
    // value.
    if (head) {
      for (const Point& p : d->pairsets.sets[g])
        if (p.first >= low && p.first <= high) out.push_back(p);
    } else {
      for (Natural e : d->sets.sets[g])
        if (e >= low && e <= high) out.emplace_back(e, 0);
    }
    return out;
  }

  // Every direct shape and key: walks from no start and from a random one,
  // a step with a start past the first element, and a parcel.
  void CheckShapes() {
    // For each shape and key, walks from no start and from a random start must match the run from
    // that start on.
    for (const Shape& s : shapes)
      for (Natural k = 1; k <= KEYS; k++) {
        SCOPED_TRACE(testing::Message() << s.name << ", key " << k);
        const std::vector<Point> run = s.run(k);
        for (bool from : {false, true}) {
          const Point start = from ? RandomPoint(s) : Point();
          std::string expected;
          for (const Point& p : run)
            if (!from || p >= start) expected += Text(s, p) + " ";
          EXPECT_EQ(EqualWalk(*s.rt, k, from ? Record(s, start) : Recno_Ref()), expected)
              << "from " << (from ? Text(s, start) : "none");
        }
        if (run.empty()) continue;
        const Point to = RandomPoint(s);
        // Only targets past the first point are stepped to. The expected answer is the first point
        // at or after the target, or "-".
        if (to > run.front()) {
          std::string expected = "-";
          for (const Point& p : run)
            if (p >= to) {
              expected = Text(s, p);
              break;
            }
          BagRunTime_Found found = s.rt->Find(N(k), Recno_Ref());
          const Recno_Ref next = found.second ? found.second->StepNext(Record(s, to)).first : Recno_Ref();
          EXPECT_EQ(next ? Text(s, PointOf(s, next)) : "-", expected) << "step to " << Text(s, to);
          delete found.second;
        }
        // A parcel from no start must stay strictly ascending above the run's first point and
        // within the run, with at most 63 points.
        BagRunTime_Found found = s.rt->Find(N(k), Recno_Ref());
        if (found.second) {
          const Sorted00 points = found.second->LimitedParcel(Recno_Ref());
          EXPECT_LE(points.size(), 63u);
          Point last = run.front();
          for (size_t i = 0; i < points.size(); i++) {
            const Point p = PointOf(s, Recno_Ref(points[i]));
            EXPECT_GT(p, last) << "parcel";
            EXPECT_TRUE(std::binary_search(run.begin(), run.end(), p)) << "parcel " << Text(s, p);
            last = p;
          }
        }
        delete found.second;
      }
  }

  // Makes one to five random changes. They cover set membership (two-thirds inserts), order values
  // (one in five an erase), index values, pair sets, ranges and the self index, and group and
  // position values. Case 4 is handled by the default branch.
  void Change() {
    for (int changes = 1 + rng() % 5; changes > 0; changes--) {
      switch (rng() % 7) {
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
        case 5:
          d->pairsets.Change(1 + rng() % GROUPS, Point(1 + rng() % ORDERS, 1 + rng() % ELEMENTS),
                             rng() % 3 != 0);
          break;
        case 6: {
          const Natural k = 1 + rng() % KEYS;
          const bool erase = rng() % 5 == 0;
          switch (rng() % 3) {
            case 0:
              if (erase) {
                d->headranges.Erase(k);
              } else {
                const Natural low = 1 + rng() % ORDERS;
                // low + rng() % 3 - 1 puts high between low - 1 and low + 1, and low - 1 makes an
                // empty range.
                d->headranges.Write(k, {low, low + rng() % 3 - 1});  // now and then empty
              }
              break;
            case 1:
              if (erase) {
                d->selfranges.Erase(k);
              } else {
                const Natural low = 1 + rng() % ELEMENTS;
                // High lands between low - 1 and low + 10, so some self ranges are empty.
                d->selfranges.Write(k, {low, low + rng() % 12 - 1});
              }
              break;
            default:
              if (erase)
                d->selfindex.Erase(k);
              else
                d->selfindex.Write(k, 1 + rng() % ELEMENTS);
          }
          break;
        }
        default:
          // Half the time a group is rewritten. Otherwise one in four erases a position, and the
          // rest write a position up to ORDERS + 1, above every order value, so search up can find
          // nothing.
          if (rng() % 2)
            d->group.Write(1 + rng() % KEYS, 1 + rng() % GROUPS);
          else if (rng() % 4 == 0)
            d->position.Erase(1 + rng() % KEYS);
          else
            d->position.Write(1 + rng() % KEYS, 1 + rng() % (ORDERS + 1));
      }
    }
  }

  // Seeds the model and fills it with deliberate gaps, then builds the readers over it. It then
  // alternates random changes, engine steps cut by the slice and occasional commits, with a full
  // check after each round.
  void Run(uint32_t seed) {
    rng.seed(seed);
    d = std::make_unique<Data>();
    // Walks of a group cost enough to be kept as parts, not only cached.
    stored_step_work = 10;
    // Each element joins each group at even odds, and about five in six elements get an order
    // value; the rest stay null.
    for (Natural g = 1; g <= GROUPS; g++)
      for (Natural e = 1; e <= ELEMENTS; e++)
        if (rng() % 2) d->sets.Change(g, e, true);
    for (Natural e = 1; e <= ELEMENTS; e++)
      if (rng() % 6) d->order.Write(e, 1 + rng() % ORDERS);
    // Key KEYS has no group, key 1 has no index value and key 2 has no position, so each missing
    // case is met from the start.
    for (Natural k = 1; k <= KEYS; k++) {
      if (k != KEYS) d->group.Write(k, 1 + rng() % GROUPS);
      if (k != 1) d->index.Write(k, 1 + rng() % ORDERS);
      if (k != 2) d->position.Write(k, 1 + rng() % (ORDERS + 1));
    }
    for (Natural g = 1; g <= GROUPS; g++)
      for (int k = 0; k < 20; k++)
        d->pairsets.Change(g, Point(1 + rng() % ORDERS, 1 + rng() % ELEMENTS), true);
    // Keys 3, 4 and 5 lack a head range, a self range and a self index value, respectively.
    for (Natural k = 1; k <= KEYS; k++) {
      if (k != 3) {
        const Natural low = 1 + rng() % ORDERS;
        d->headranges.Write(k, {low, low + rng() % 3});
      }
      if (k != 4) {
        const Natural low = 1 + rng() % ELEMENTS;
        d->selfranges.Write(k, {low, low + rng() % 12});
      }
      if (k != 5) d->selfindex.Write(k, 1 + rng() % ELEMENTS);
    }
    // The equal bag and both searches read the same set bag and order column, and share the group
    // and position columns.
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
    PairSetBag& pairbag = OwnBag(new PairSetBag(*n, *pair, d->pairsets));
    // head and self both read the order model; only the shape they report differs.
    ShapedValueColumn& head = Own(new ShapedValueColumn(*n, d->order, false));
    ShapedValueColumn& self = Own(new ShapedValueColumn(*n, d->order, true));
    RangeColumn& headranges = Own(new RangeColumn(*n, *pair, d->headranges));
    RangeColumn& selfranges = Own(new RangeColumn(*n, *pair, d->selfranges));
    TestValueColumn& selfindex = Own(new TestValueColumn(*n, *n, d->selfindex, false));
    // Makes a direct equal bag over a source, an order column and an index column, grouped by gr.
    auto direct = [&](Bag& source, Column& order, Column& index, const char* name) {
      return &Rb(OwnBag(new EqualBag(Re<Bag>(source), Re<Column>(order), Re<Column>(index), Re<Column>(gr),
                                     Re<Holder>(*pair), name)));
    };
    shapes = {
        {"head", direct(pairbag, head, i, "head"), true,
         [this](Natural k) { return DirectRun(k, true, false); }},
        {"head range", direct(pairbag, head, headranges, "headrange"), true,
         [this](Natural k) { return DirectRun(k, true, true); }},
        {"self", direct(bag, self, selfindex, "self"), false,
         [this](Natural k) { return DirectRun(k, false, false); }},
        {"self range", direct(bag, self, selfranges, "selfrange"), false,
         [this](Natural k) { return DirectRun(k, false, true); }},
    };
    // The direct shapes take no view.
    ASSERT_EQ(Sorter_Count(), 2u);
    // Views are shared by bag, order column and direction, so these can be views already made,
    // keeping their first names.
    ascending = &Sorter_Create(*pair, bag, o, true, "x");
    descending = &Sorter_Create(*pair, bag, o, false, "x");
    // Checks the starting data before any change.
    Check(-1);
    // Thirty rounds per seed, stopping at the first failure. About one round in six commits before
    // changing.
    for (int round = 0; round < 30 && !HasFailure(); round++) {
      if (rng() % 6 == 0) Commit();
      Change();
      StepWithCuts(rng, 4000, 6);
      Check(round);
    }
  }

  // The model: element sets per group; order, index, group and position values; pair sets per
  // group; head and self ranges; and self index values.
  struct Data {
    StoredSets sets;
    StoredValues order, index, group, position;
    StoredPairSets pairsets;
    StoredRanges headranges, selfranges;
    StoredValues selfindex;
  };
  std::vector<Shape> shapes;
  std::mt19937 rng;
  std::unique_ptr<Data> d;
  BagRunTime* equal = nullptr;
  ColumnRunTime* searchup = nullptr;
  ColumnRunTime* searchdown = nullptr;
  Sorter<-1>* ascending = nullptr;
  Sorter<-1>* descending = nullptr;
};

// Four seeds, each run on a freshly set up fixture.
TEST_F(SortModelTest, ViewsEqualBagsAndSearchesFollowTheStoredData) {
  for (uint32_t seed = 1; seed <= 4 && !HasFailure(); seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Run(seed);
    TearDown();
    SetUp();
  }
}

}  // namespace
