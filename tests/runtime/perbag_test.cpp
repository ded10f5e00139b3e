// The persistent-bag engine: the stored form of items, the shape of a group's
// tree after batches (splits, push-downs, emptying), which readers a change
// tells, occurrence counts, the readers (Find, StepNext, ParcelRest, the
// pessimistic path) and a randomised model test over both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "holderfix.h"
#include "perbagfix.h"
#include "runtime/bagrt.h"
#include "support/warnlog.h"

namespace {

typedef holdertest::Bytes Stream;

// Both ends are included: Range(1, 17) has 17 values, and from greater than to gives an empty
// vector.
std::vector<Natural> Range(Natural from, Natural to) {
  std::vector<Natural> v;
  for (Natural i = from; i <= to; i++) v.push_back(i);
  return v;
}

// Collect records the naturals a parcel delivers. Once limit values are held it answers false, and
// that stops the parcel; limit 2 gives {2, 3} at the end of the ParcelRest test.
class Collect : public BagRunTime_ParcelCallback {
 public:
  std::vector<Natural> got;
  size_t limit = 1000000;
  bool Push(const Recno_Ref& record) override {
    if (got.size() >= limit) return false;
    got.push_back(record->GetNatural());
    return true;
  }
};

// ---------------------------------------------------------------- stored form

class PerBagFormTest : public PerBagTest {
 protected:
  typedef PersistentBag_Items<HolderRunTime_Base> Items;

  // Builds a sorted run of the values on segment 7, with one element segment per value numbered
  // 10, 11 and so on. The read-back checks expect that segment 7.
  Sorted_Ref Run(const std::vector<Natural>& values) {
    Sorted_Segments segs;
    for (size_t i = 0; i < values.size(); i++) segs.push_back(Depend_PrimarySegment(10 + i));
    return Sorted_Ref(Batch(values), 7, segs);
  }
  // The bytes after the run's own form.
  std::string Tail(const Items& items) {
    Stream run, all;
    items.sorted.Write(run);
    items.Write(all);
    EXPECT_EQ(all.bytes.size(), items.DiskSize());
    EXPECT_EQ(std::vector<uint8_t>(all.bytes.begin(), all.bytes.begin() + ptrdiff_t(run.bytes.size())),
              run.bytes);
    Stream tail(std::vector<uint8_t>(all.bytes.begin() + ptrdiff_t(run.bytes.size()), all.bytes.end()));
    return tail.Hex();
  }
  // A round trip: reading the written form must leave the stream ok and fully consumed.
  Items ReadBack(const Items& items) {
    Stream all;
    items.Write(all);
    Items back(all, Nh());
    EXPECT_TRUE(all.ok);
    EXPECT_TRUE(all.AtEnd());
    return back;
  }
};

// Each case gives counts and lastitems and the exact bytes expected after the run. Reading these
// back must return both, along with the run's segment 7 and its four entries.
TEST_F(PerBagFormTest, CountsAreRunLengthCodedAfterTheMarker) {
  struct Case {
    std::vector<uint32_t> counts;
    uint32_t lastitems;
    const char* tail;
  } cases[] = {
      {{}, 0, "00 00 00 00"},
      {{}, 3, "03 00 00 00"},
      {{0, 0, 3, 0}, 0, "FF FF FF FF 00 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00 01 00 00 00"},
      {{0, 0, 0, 0}, 0, "FF FF FF FF 00 00 00 00 04 00 00 00"},
      {{1, 2, 0, 5}, 0, "FF FF FF FF 01 00 00 00 02 00 00 00 00 00 00 00 01 00 00 00 05 00 00 00"},
  };
  for (const Case& c : cases) {
    Items items(Run({1, 2, 3, 4}), PersistentBag_Counts(c.counts.begin(), c.counts.end()));
    items.lastitems = c.lastitems;
    EXPECT_EQ(Tail(items), c.tail);
    Items back = ReadBack(items);
    EXPECT_EQ(std::vector<uint32_t>(back.duplicates.begin(), back.duplicates.end()), c.counts);
    EXPECT_EQ(back.lastitems, c.lastitems);
    EXPECT_EQ(back.sorted.Segment(), 7u);
    EXPECT_EQ(back.sorted.Content0().size(), 4u);
  }
}

TEST_F(PerBagFormTest, BadCountsEndTheProcess) {
  Items items(Run({1, 2}));
  Stream run;
  items.sorted.Write(run);
  // Appends the given hex after a two-entry run's form and reads it back; the read is what must
  // end the process.
  auto with = [&](const std::string& hex) {
    Stream b(run.bytes);
    std::vector<uint8_t> tail = holdertest::FromHex(hex);
    b.bytes.insert(b.bytes.end(), tail.begin(), tail.end());
    Items read(b, Nh());
  };
  // Each of these three tails after the marker is rejected on read, with the error shown.
  EXPECT_DEATH(with("FF FF FF FF 00 00 00 00 00 00 00 00"), "Error #7pe329");
  EXPECT_DEATH(with("FF FF FF FF 00 00 00 00 03 00 00 00"), "Error #7pe331");
  EXPECT_DEATH(with("FF FF FF FF 01 00 00 00 00 00 00 00 02 00 00 00"), "Error #7pe331");
  // One count for a run of two entries is refused when it is written.
  Items wrong(Run({1, 2}), PersistentBag_Counts{1});
  Stream sink;
  EXPECT_DEATH(wrong.Write(sink), "Error #7pe352");
  // A count list and a nonzero lastitems together are refused when written.
  Items both(Run({1, 2}), PersistentBag_Counts{1, 0});
  both.lastitems = 2;
  EXPECT_DEATH(both.Write(sink), "Error #7pe353");
}

// ---------------------------------------------------------------- updating

// The permanent form splits a run past sixteen entries into leaves of at
// most eight; the rebuildable form keeps a group one leaf run in its top
// item however long it grows.
TEST_F(PerBagTest, SeventeenRecordsMakeThreeLeavesOrOneRebuildableRun) {
  typedef std::vector<Natural> V;
  PermanentEngine permanent(false, Nh(), Nh(), true, "p");
  // Set answers whether an element appeared or vanished; 17 new records give true.
  EXPECT_TRUE(Set(permanent, 1, Range(1, 17), false));
  TreeFacts p = Walk(permanent, 1);
  EXPECT_EQ(p.problem, "");
  EXPECT_EQ(p.depth, 2);
  // The top item is 0 and the three leaves are items 1 to 3, so lastitems is the highest item
  // number handed out.
  EXPECT_EQ(p.lastitems, 3u);
  EXPECT_EQ(p.elements, Range(1, 17));
  // Lookup(0) is the group's top item; each top entry holds a leaf's last element and links to
  // that leaf's item number.
  PermanentEngine::Cache cache(permanent, N(1), 0);
  const Sorted1& top = permanent.groups.GetData(cache.Lookup(0)).sorted.Content1();
  V separators, sizes;
  for (size_t i = 0; i < top.size(); i++) {
    separators.push_back(top.RecnoAt(i)->GetNatural());
    EXPECT_EQ(top.LinkAt(i), i + 1);
    sizes.push_back(Natural(permanent.groups.GetData(cache.Lookup(top.LinkAt(i))).sorted.ref->Size()));
  }
  cache.Release();
  EXPECT_EQ(separators, (V{6, 12, 17}));
  // Seventeen records split 6, 6 and 5, so the separators are 6, 12 and 17.
  EXPECT_EQ(sizes, (V{6, 6, 5}));

  for (Natural count : {17u, 3000u}) {
    SCOPED_TRACE(count);
    RebuildableEngine rebuildable(false, Nh(), Nh(), true, "r");
    EXPECT_TRUE(Set(rebuildable, 1, Range(1, count), false));
    TreeFacts r = Walk(rebuildable, 1);
    EXPECT_EQ(r.problem, "");
    // The rebuildable form stays at depth 1 with one item and no leaf numbers, even with 3000
    // records.
    EXPECT_EQ(r.depth, 1);
    EXPECT_EQ(r.items, 1u);
    EXPECT_EQ(r.lastitems, 0u);
    EXPECT_EQ(r.elements, Range(1, count));
  }
}

// A rebuildable group's run is edited where it lies; a run a reader still
// holds is copied once, and the reader goes on over what it saw.
TEST_F(PerBagTest, ARebuildableRunIsEditedInPlaceUnlessAReaderHoldsIt) {
  RebuildableEngine engine(false, Nh(), Nh(), true, "r");
  ASSERT_TRUE(Set(engine, 1, Range(1, 100), false));
  const uint64_t start = engine.copiedentries;
  // 1, 50 and 100 are removed, then 1, 50 and 200 are added with counting. With no reader holding
  // the run, copiedentries does not move.
  EXPECT_TRUE(Set(engine, 1, {1, 50, 100}, true));
  EXPECT_TRUE(Set(engine, 1, {1, 50, 200}, false, true));
  // 50 is already there, so counting gives it a second occurrence and Set answers false.
  EXPECT_FALSE(Set(engine, 1, {50}, false, true));  // counted: no element comes
  EXPECT_EQ(engine.copiedentries, start);

  PersistentBag_ComplexCursor reader;
  reader.group = N(1);
  ASSERT_TRUE(engine.ExistsGet(reader, false));
  // The reader now holds the run at 40, so the next edit has to copy it.
  ASSERT_EQ(engine.Find(N(40), reader, false, true, true)->GetNatural(), 40u);
  EXPECT_TRUE(Set(engine, 1, {41, 42}, true));
  EXPECT_TRUE(Set(engine, 1, {300}, false));  // the copy is the item's own
  // The copy has the 100 entries the run held then: 2 to 99 without 50, plus 1, 50 and 200. The
  // insert of 300 goes into that copy and copies nothing more.
  EXPECT_EQ(engine.copiedentries - start, 100u);
  std::vector<Natural> seen;
  for (Recno_Ref r = engine.StepNext(reader, true); r && seen.size() < 3; r = engine.StepNext(reader, true))
    seen.push_back(r->GetNatural());
  // The reader goes on over the run it saw, so 41 and 42 still come after their removal.
  EXPECT_EQ(seen, (std::vector<Natural>{41, 42, 43}));

  std::vector<Natural> want;  // 1 and 50 back, 41, 42 and 100 gone
  for (Natural v = 1; v <= 99; v++)
    if (v != 41 && v != 42) want.push_back(v);
  want.push_back(200);
  want.push_back(300);
  EXPECT_EQ(Read(engine, 1), want);
  TreeFacts facts = Walk(engine, 1);
  EXPECT_EQ(facts.problem, "");
  // Walk lists each occurrence, so 50 appears twice, while Read gives each value once.
  want.insert(std::find(want.begin(), want.end(), 50), 50);
  EXPECT_EQ(facts.elements, want);
}

TEST_F(PerBagTest, AThousandRecordsPushTheTopDownTwiceAndEmptyingResetsTheGroup) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  EXPECT_TRUE(Set(engine, 5, Range(1, 1000), false));
  TreeFacts facts = Walk(engine, 5);
  EXPECT_EQ(facts.problem, "");
  // With 1000 records the top has been pushed down twice, giving three levels.
  EXPECT_EQ(facts.depth, 3);
  EXPECT_EQ(facts.elements, Range(1, 1000));
  EXPECT_EQ(Read(engine, 5), Range(1, 1000));
  Depend_PrimarySegment top = facts.topsegment;

  // Emptying in two batches, the second leaving nothing.
  EXPECT_TRUE(Set(engine, 5, Range(1, 500), true));
  EXPECT_EQ(Walk(engine, 5).problem, "");
  EXPECT_EQ(Read(engine, 5, false), Range(501, 1000));
  EXPECT_TRUE(Set(engine, 5, Range(501, 1000), true));
  facts = Walk(engine, 5);
  EXPECT_EQ(facts.problem, "");
  EXPECT_TRUE(facts.exists);
  EXPECT_EQ(facts.items, 1u);
  EXPECT_EQ(facts.lastitems, 0u);
  // An emptied group keeps one item, its top, on the same segment as before, with lastitems back
  // at 0.
  EXPECT_EQ(facts.topsegment, top);
  EXPECT_TRUE(facts.elements.empty());
  // Removing from an empty group changes nothing and answers false.
  EXPECT_FALSE(Set(engine, 5, {3}, true));
  // One batch that empties every leaf and goes on past them.
  ASSERT_TRUE(Set(engine, 6, Range(10, 60), false));
  // The removal batch covers 10 to 60 and goes past both ends; every leaf is emptied and the group
  // is left as one empty top.
  EXPECT_TRUE(Set(engine, 6, Range(1, 100), true));
  facts = Walk(engine, 6);
  EXPECT_EQ(facts.problem, "");
  EXPECT_EQ(facts.items, 1u);
  EXPECT_EQ(facts.lastitems, 0u);
  EXPECT_TRUE(facts.elements.empty());
  // Item numbers start again from 1.
  EXPECT_TRUE(Set(engine, 5, Range(1, 17), false));
  // Refilling with 17 records gives lastitems 3 again, as in a fresh group.
  EXPECT_EQ(Walk(engine, 5).lastitems, 3u);
}

TEST_F(PerBagTest, OneByOneInsertsKeepEveryRunShortAndTheTreeShallow) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  // A fixed seed makes the shuffled order the same on every run.
  std::mt19937 random(7);
  std::vector<Natural> values = Range(1, 3000);
  std::shuffle(values.begin(), values.end(), random);
  for (Natural v : values) ASSERT_TRUE(Set(engine, 1, {v}, false));
  TreeFacts facts = Walk(engine, 1);
  EXPECT_EQ(facts.problem, "");
  EXPECT_EQ(facts.elements, Range(1, 3000));
  // Three thousand single inserts in random order must leave no more than five levels.
  EXPECT_LE(facts.depth, 5);
  // Ascending appends too.
  for (Natural v = 1; v <= 3000; v++) ASSERT_TRUE(Set(engine, 2, {v}, false));
  facts = Walk(engine, 2);
  EXPECT_EQ(facts.problem, "");
  EXPECT_EQ(facts.elements, Range(1, 3000));
}

TEST_F(PerBagTest, EmptyBatchCreatesTheTopItemOnTheGivenSegment) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  PermanentEngine::Cache cache(engine, N(1), 0);
  PersistentBag_ComplexCursor result;
  // An empty batch adds nothing and answers false, yet it creates the top item on segment 4242,
  // the last argument, and result's first value shows it.
  EXPECT_FALSE(engine.Set(cache, Sorted00(), false, false, &result, false, 4242));
  cache.Release();
  EXPECT_EQ(result.value[0].Segment(), 4242u);
  TreeFacts facts = Walk(engine, 1);
  EXPECT_TRUE(facts.exists);
  EXPECT_EQ(facts.topsegment, 4242u);
}

TEST_F(PerBagTest, InsertTellsTheSegmentAtTheInsertionPointRemovalTheElementsOwn) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  ASSERT_TRUE(Set(engine, 1, {10, 20, 30}, false));
  // Runs the engine's pass, so that building the group tells no watch opened later.
  StepEngine();
  PermanentEngine::Cache cache(engine, N(1), 0);
  const auto& data = engine.groups.GetData(cache.Lookup(0));
  Depend_PrimarySegment top = data.sorted.Segment();
  // Segments0 holds one segment per element, for 10, 20 and 30 in order.
  std::vector<Depend_PrimarySegment> seg(data.sorted.Segments0().begin(), data.sorted.Segments0().end());
  cache.Release();
  ASSERT_EQ(seg.size(), 3u);
  std::set<Depend_PrimarySegment> all = {top, seg[0], seg[1], seg[2]};

  struct Case {
    std::vector<Natural> batch;
    bool clear;
    bool first;
    std::set<Depend_PrimarySegment> told;
  } cases[] = {
      {{15}, false, false, {seg[1]}},  // before 20
      {{40}, false, false, {top}},     // appended
      {{5}, false, true, {}},          // first: nobody
      {{20}, false, false, {}},        // already there
      {{30}, true, false, {seg[2]}},   // removed
      {{31}, true, false, {}},         // absent
  };
  for (const Case& c : cases) {
    SegmentWatch watch;
    for (Depend_PrimarySegment s : all) watch.Watch(s);
    Set(engine, 1, c.batch, c.clear, false, c.first);
    StepEngine();
    EXPECT_EQ(watch.told, c.told) << c.batch[0];
    // Put the group back.
    Set(engine, 1, c.batch, !c.clear, false, true);
    Set(engine, 1, {5}, true, false, true);
    StepEngine();
  }
}

TEST_F(PerBagTest, SplittingAndRemovingTheLastOfALeafKeepSeparators) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  // The leaves are 1 to 6, 7 to 12 and 13 to 17. Removing a leaf's last element (6, 12) or first
  // element (13) must leave the separators consistent.
  ASSERT_TRUE(Set(engine, 1, Range(1, 17), false));  // leaves 1-6, 7-12, 13-17
  EXPECT_TRUE(Set(engine, 1, {6}, true));
  EXPECT_TRUE(Set(engine, 1, {12, 13}, true));
  TreeFacts facts = Walk(engine, 1);
  EXPECT_EQ(facts.problem, "");
  std::vector<Natural> want = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 14, 15, 16, 17};
  EXPECT_EQ(facts.elements, want);
  // Emptying the middle leaf drops it from the top run.
  EXPECT_TRUE(Set(engine, 1, {7, 8, 9, 10, 11}, true));
  facts = Walk(engine, 1);
  EXPECT_EQ(facts.problem, "");
  // Three items remain: the top and the two leaves that still hold elements.
  EXPECT_EQ(facts.items, 3u);
  EXPECT_EQ(Read(engine, 1, false), (std::vector<Natural>{1, 2, 3, 4, 5, 14, 15, 16, 17}));
}

TEST_F(PerBagTest, CountsOfDuplicates) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  auto counts = [&](Natural group) {
    PermanentEngine::Cache cache(engine, N(group), 0);
    const auto& d = engine.groups.GetData(cache.Lookup(0));
    // The counts run in step with the elements, each one the number of extra occurrences.
    std::vector<uint32_t> c(d.duplicates.begin(), d.duplicates.end());
    cache.Release();
    return c;
  };
  // With counting: a present element gains an occurrence, answering false.
  ASSERT_TRUE(Set(engine, 1, {1, 2, 3}, false, true));
  EXPECT_FALSE(Set(engine, 1, {2}, false, true));
  // After adding 2 again, 2 has one extra occurrence: {0, 1, 0}.
  EXPECT_EQ(counts(1), (std::vector<uint32_t>{0, 1, 0}));
  // A record three times in one batch: one element, count 2.
  EXPECT_TRUE(Set(engine, 1, {4, 4, 4}, false, true));
  EXPECT_EQ(counts(1), (std::vector<uint32_t>{0, 1, 0, 2}));
  // With counting, each removal of 4 takes one occurrence. The first two answer false (count 2 to
  // 1 to 0) and the third removes the element.
  EXPECT_FALSE(Set(engine, 1, {4}, true, true));
  EXPECT_FALSE(Set(engine, 1, {4}, true, true));
  EXPECT_TRUE(Set(engine, 1, {4}, true, true));
  EXPECT_EQ(counts(1), (std::vector<uint32_t>{0, 1, 0}));
  // A removal batch with the element twice takes both occurrences.
  EXPECT_TRUE(Set(engine, 1, {2, 2}, true, true));
  EXPECT_EQ(Read(engine, 1, false), (std::vector<Natural>{1, 3}));
  // Removing more occurrences than exist, or an absent value, ends the process when counting.
  EXPECT_DEATH(Set(engine, 1, {3, 3}, true, true), "Error #7pe917");
  EXPECT_DEATH(Set(engine, 1, {9}, true, true), "Error #7pe917");

  // Without counting: a present element is left alone, a batch's repeats are
  // one record, and an element with a count is not removed.
  ASSERT_TRUE(Set(engine, 2, {5}, false, true));
  EXPECT_FALSE(Set(engine, 2, {5}, false, true));
  EXPECT_FALSE(Set(engine, 2, {5}, true, false));
  EXPECT_EQ(Read(engine, 2, false), (std::vector<Natural>{5}));
  EXPECT_FALSE(Set(engine, 3, {}, false));
  // Without counting, the repeated 6 is one record and no count list is kept.
  EXPECT_TRUE(Set(engine, 3, {6, 6, 7}, false));
  EXPECT_TRUE(counts(3).empty());
  EXPECT_TRUE(Set(engine, 3, {6, 6}, true));
  EXPECT_EQ(Read(engine, 3, false), (std::vector<Natural>{7}));
  // Repeats in a batch into an empty group are counted too.
  EXPECT_TRUE(Set(engine, 4, {1, 2, 2, 3}, false, true));
  EXPECT_EQ(counts(4), (std::vector<uint32_t>{0, 1, 0}));
}

// ---------------------------------------------------------------- reading

TEST_F(PerBagTest, FindAndStepNextWithTheirReads) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  ASSERT_TRUE(Set(engine, 1, Range(1, 40), false));
  PersistentBag_ComplexCursor cursor;
  cursor.group = N(1);
  ASSERT_TRUE(engine.ExistsGet(cursor, false));
  // Find positions the cursor at 17; stepping then goes on from 18 across leaf boundaries.
  EXPECT_EQ(engine.Find(N(17), cursor, false, true, true)->GetNatural(), 17u);
  // Crossing leaves.
  std::vector<Natural> got;
  for (Recno_Ref r = engine.StepNext(cursor, true); r; r = engine.StepNext(cursor, true))
    got.push_back(r->GetNatural());
  EXPECT_EQ(got, Range(18, 40));
  EXPECT_TRUE(engine.Find(N(41), cursor, false, true, true).IsNull());

  // A find past the end reads the top segment, which an append tells.
  SegmentWatch watch;
  Depend::Mark mark = Depend::ActiveStep();
  // A find past the end reads the top segment, so a later append, which tells that segment, tells
  // this reader.
  EXPECT_TRUE(engine.Find(N(100), cursor, false, true, true).IsNull());
  EXPECT_EQ(Depend::LastSegmentRead(), cursor.value[0].Segment());
  (void)mark;
  watch.Watch(cursor.value[0].Segment());
  Set(engine, 1, {50}, false);
  StepEngine();
  EXPECT_EQ(watch.told.size(), 1u);

  // An empty group: null, and the top segment read.
  PersistentBag_ComplexCursor empty;
  empty.group = N(2);
  // With true, the first call answers false for a missing group yet leaves it existing, so the
  // second call answers true.
  EXPECT_FALSE(engine.ExistsGet(empty, true));
  EXPECT_TRUE(engine.ExistsGet(empty, true));
  EXPECT_TRUE(engine.Find(Recno_Ref(), empty, false, true, true).IsNull());
  EXPECT_EQ(Depend::LastSegmentRead(), empty.value[0].Segment());
  // A pessimistic find on a group that was never made ends the process.
  EXPECT_DEATH(
      {
        PersistentBag_ComplexCursor none;
        none.group = N(3);
        engine.PessimisticFind(Recno_Ref(), none, false, false);
      },
      "Error #7pe572");
}

TEST_F(PerBagTest, FindWithItSkipsTheStartsHead) {
  Holder& pair = Pair(*n, *n);
  PermanentEngine engine(false, Nh(), &H(pair), true, "p");
  Sorted00 batch;
  for (Natural a = 1; a <= 6; a++)
    for (Natural b = 1; b <= 4; b++) batch.push_back(Build(pair, N(a), N(b)));
  PermanentEngine::Cache cache(engine, N(1), 0);
  // Six heads, each with tails 1 to 4, go in as one batch, sorted by head and then tail.
  ASSERT_TRUE(engine.Set(cache, batch, false, false, nullptr, false, 0));
  cache.Release();
  PersistentBag_ComplexCursor cursor;
  cursor.group = N(1);
  ASSERT_TRUE(engine.ExistsGet(cursor, false));
  // With the third argument true, every pair with head 3 is skipped, so the answer is (4, 1). With
  // it false, the answer is (3, 2) itself, and from (6, 1) nothing lies past head 6.
  Recno_Ref found = engine.Find(Build(pair, N(3), N(2)), cursor, true, true, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetHead()->GetNatural(), 4u);
  EXPECT_EQ(found->GetTail()->GetNatural(), 1u);
  found = engine.Find(Build(pair, N(3), N(2)), cursor, false, true, true);
  EXPECT_EQ(found->GetHead()->GetNatural(), 3u);
  EXPECT_EQ(found->GetTail()->GetNatural(), 2u);
  EXPECT_TRUE(engine.Find(Build(pair, N(6), N(1)), cursor, true, true, true).IsNull());
}

// Finds over long runs, searched often enough to be searched by their packed
// keys, agree with a sorted model in both forms and orders, for naturals,
// pairs (by the whole record and by the head) and pairs too wide for a key,
// while batches come and go (edited in place, and copied while the value cache
// holds the run).
TEST_F(PerBagTest, FindsAgreeWithASortedModelWhileRunsAreSearchedByKey) {
  typedef std::array<Natural, 3> Tuple;
  enum Shape { NATURAL, PAIR, WIDE };
  struct Case {
    bool permanent;
    bool ascending;
    Shape shape;
  };
  Holder& pair = Pair(*n, *n);
  Holder& wide = Pair(pair, *n);
  for (const Case c : {Case{false, true, PAIR}, Case{false, false, PAIR}, Case{true, true, PAIR},
                       Case{true, false, PAIR}, Case{false, true, NATURAL}, Case{false, false, NATURAL},
                       Case{true, true, NATURAL}, Case{false, true, WIDE}, Case{true, false, WIDE}}) {
    SCOPED_TRACE(testing::Message() << "permanent " << c.permanent << " ascending " << c.ascending << " shape "
                                    << c.shape);
    // Natural elements use the natural holder; pairs and wide pairs use their own holders.
    HolderRunTime_Base* element = c.shape == NATURAL ? Nh() : c.shape == PAIR ? &H(pair) : &H(wide);
    std::unique_ptr<PermanentEngine> perm;
    std::unique_ptr<RebuildableEngine> reb;
    if (c.permanent)
      perm = std::make_unique<PermanentEngine>(false, Nh(), element, c.ascending, "p");
    else
      reb = std::make_unique<RebuildableEngine>(false, Nh(), element, c.ascending, "r");
    auto make = [&](const Tuple& t) {
      if (c.shape == NATURAL) return N(t[0]);
      if (c.shape == PAIR) return Build(pair, N(t[0]), N(t[1]));
      return Build(wide, Build(pair, N(t[0]), N(t[1])), N(t[2]));
    };
    auto back = [&](const Recno_Ref& r) {
      if (c.shape == NATURAL) return Tuple{r->GetNatural(), 0, 0};
      if (c.shape == PAIR) return Tuple{r->GetHead()->GetNatural(), r->GetTail()->GetNatural(), 0};
      return Tuple{r->GetHead()->GetHead()->GetNatural(), r->GetHead()->GetTail()->GetNatural(),
                   r->GetTail()->GetNatural()};
    };
    // For pairs the head is the first natural; for wide pairs it is the inner pair, (t0, t1).
    auto head = [&](const Tuple& t) {
      return c.shape == PAIR ? Tuple{t[0], 0, 0} : Tuple{t[0], t[1], 0};
    };
    std::set<Tuple> model;
    // Each case gets a seed of its own, so no two cases draw the same sequence.
    std::mt19937 random(7 + c.permanent * 4 + c.ascending * 2 + unsigned(c.shape) * 8);
    auto draw = [&]() {
      // Pairs draw from 60 heads and 8 tails; naturals draw from 1 to 900 and the other fields
      // stay 0.
      Tuple t{1 + random() % 60, 1 + random() % 8, 1 + random() % 3};
      if (c.shape == NATURAL) t = Tuple{1 + random() % 900, 0, 0};
      if (c.shape == PAIR) t[2] = 0;
      return t;
    };
    // The batch is sorted and deduplicated to match the set model, and reversed for descending
    // engines so it arrives in their order. The model gets the same change.
    auto apply = [&](std::vector<Tuple> batch, bool clear) {
      std::sort(batch.begin(), batch.end());
      batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
      if (!c.ascending) std::reverse(batch.begin(), batch.end());
      Sorted00 records;
      for (const Tuple& t : batch) {
        records.push_back(make(t));
        if (clear)
          model.erase(t);
        else
          model.insert(t);
      }
      if (c.permanent) {
        PermanentEngine::Cache cache(*perm, N(1), 0);
        perm->Set(cache, records, clear, false, nullptr, false, 0);
        cache.Release();
      } else {
        RebuildableEngine::Cache cache(*reb, N(1), 0);
        reb->Set(cache, records, clear, false, nullptr, false, 0);
        cache.Release();
      }
    };
    std::vector<Tuple> first;
    for (int i = 0; i < 500; i++) first.push_back(draw());
    apply(first, false);
    int finds = 0;
    for (int step = 0; step < 3000; step++) {
      if (random() % 12 == 0) {
        std::vector<Tuple> batch;
        // A removal is only chosen when the model has something to pick from.
        bool clear = random() % 2 && !model.empty();
        for (int i = 1 + int(random() % 3); i > 0; i--) {
          if (!clear) {
            batch.push_back(draw());
          } else {
            auto at = model.begin();
            std::advance(at, random() % model.size());
            batch.push_back(*at);
          }
        }
        // Without the value cache's hold the rebuildable run is edited
        // where it lies; with it, copied. Readers may see the runs the
        // cache held until it is dropped, as a commit does.
        if (random() % 2) Recno::Reset();
        apply(batch, clear);
        Recno::Reset();
        continue;
      }
      // The head search only applies to pairs.
      const bool it = c.shape != NATURAL && random() % 2;
      const Tuple start = draw();
      std::optional<Tuple> want;
      // These are the elements the find must pass over. With it, an ascending find from (3, 2)
      // skips every head up to 3; otherwise it skips only elements strictly before start. want is
      // the first element in the engine's order that is not skipped.
      auto before = [&](const Tuple& e) {
        if (it) return c.ascending ? head(e) <= head(start) : head(e) >= head(start);
        return c.ascending ? e < start : e > start;
      };
      if (c.ascending) {
        for (const Tuple& e : model)
          if (!before(e)) {
            want = e;
            break;
          }
      } else {
        for (auto e = model.rbegin(); e != model.rend(); ++e)
          if (!before(*e)) {
            want = *e;
            break;
          }
      }
      PersistentBag_ComplexCursor cursor;
      cursor.group = N(1);
      const bool exists = c.permanent ? perm->ExistsGet(cursor, false) : reb->ExistsGet(cursor, false);
      ASSERT_TRUE(exists);
      Recno_Ref found = c.permanent ? perm->Find(make(start), cursor, it, true, true)
                                    : reb->Find(make(start), cursor, it, true, true);
      ASSERT_EQ(bool(found), want.has_value()) << "step " << step;
      if (found) ASSERT_EQ(back(found), *want) << "step " << step << " it " << it;
      finds++;
    }
    // About one step in twelve is an update, so well over 2500 of the 3000 steps should be finds.
    EXPECT_GT(finds, 2500);
  }
}

TEST_F(PerBagTest, ParcelRestStridesAndSkipsMissingBranches) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  ASSERT_TRUE(Set(engine, 1, Range(1, 12), false));  // one leaf of 12
  PersistentBag_ComplexCursor cursor;
  cursor.group = N(1);
  engine.ExistsGet(cursor, false);
  // Finding from a null record leaves the cursor on the first element, 1.
  engine.Find(Recno_Ref(), cursor, false, true, true);
  Collect all;
  PersistentBag_ComplexCursor copy = cursor;
  // ParcelRest runs on a copy, so the cursor itself stays at 1 for the stepping that follows.
  engine.ParcelRest(copy, all);
  EXPECT_EQ(all.got, Range(2, 12));
  for (int i = 0; i < 3; i++) engine.StepNext(cursor, true);
  Collect fourth;
  engine.ParcelRest(cursor, fourth);
  // After three steps the cursor is at 4, and the parcel gives only 8 and 12.
  EXPECT_EQ(fourth.got, (std::vector<Natural>{8, 12}));

  // A cursor that moved to a later leaf parcels at the branch: separators.
  ASSERT_TRUE(Set(engine, 2, Range(1, 40), false));  // leaves of 8
  PersistentBag_ComplexCursor wide;
  wide.group = N(2);
  engine.ExistsGet(wide, false);
  engine.Find(Recno_Ref(), wide, false, true, true);
  PersistentBag_ComplexCursor inleaf = wide;
  // Eight steps take the cursor from 1 into the second leaf; parcelling from there gives the one
  // value 32.
  for (int i = 0; i < 8; i++) engine.StepNext(wide, true);  // now in the second leaf
  Collect leaves;
  engine.ParcelRest(wide, leaves);
  EXPECT_EQ(leaves.got, (std::vector<Natural>{32}));

  // A stride within the leaves crosses into later leaves; a branch whose
  // item is gone (and not cached) is passed over with a warning and its
  // separator delivered instead.
  for (int i = 0; i < 3; i++) engine.StepNext(inleaf, true);
  PersistentBag_ComplexCursor copy2 = inleaf;
  Collect strided;
  engine.ParcelRest(copy2, strided);
  // From 4, the stride carries into the later leaves: 8, 9, then every fourth value up to 37.
  EXPECT_EQ(strided.got, (std::vector<Natural>{8, 9, 13, 17, 21, 25, 29, 33, 37}));
  // The commit comes first so the deleted branch is not served from the cache.
  Commit();
  {
    PermanentEngine::Cache cache(engine, N(2), 0);
    engine.groups.Delete(cache.Lookup(3));
    cache.Release();
  }
  Collect skipped;
  engine.ParcelRest(inleaf, skipped);
  // Item 3 is gone: its values 17 and 21 are missing and its separator 24 is delivered in their
  // place.
  EXPECT_EQ(skipped.got, (std::vector<Natural>{8, 9, 13, 24, 25, 29, 33, 37}));
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "PersistentBag_Complex - skipping obsolete branch"),
            1);
  // A refusing receiver stops the parcel.
  Collect two;
  two.limit = 2;
  PersistentBag_ComplexCursor fresh;
  fresh.group = N(1);
  engine.ExistsGet(fresh, false);
  engine.Find(Recno_Ref(), fresh, false, true, true);
  engine.ParcelRest(fresh, two);
  EXPECT_EQ(two.got, (std::vector<Natural>{2, 3}));
}

TEST_F(PerBagTest, GetNextCachesRunsAndFindsMissingItemsOnlyWithTheCache) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  ASSERT_TRUE(Set(engine, 1, Range(1, 17), false));
  Sorted_Ref run;
  // The group has items 0 to 3, so asking for item 9 answers false in the first form and ends the
  // process in the second.
  EXPECT_FALSE(engine.GetNext(true, 0, N(1), 9, run));
  EXPECT_DEATH(engine.GetNext(false, 0, N(1), 9, run), "Error #7pe502");
  ASSERT_TRUE(engine.GetNext(false, 0, N(1), 1, run));
  Sorted_Ref again;
  ASSERT_TRUE(engine.GetNext(true, 0, N(1), 1, again));
  // A second call shares the same run object rather than building a new one.
  EXPECT_EQ(again.ref, run.ref);
  // The cache keeps the older run until the engine's next pass.
  Set(engine, 1, {3}, true);
  ASSERT_TRUE(engine.GetNext(true, 0, N(1), 1, again));
  EXPECT_EQ(again.ref, run.ref);
  StepEngine();
  Recno::Reset();
  ASSERT_TRUE(engine.GetNext(true, 0, N(1), 1, again));
  // After the pass and the slot reset, the fresh leaf has 5 entries: 1 to 6 without 3.
  EXPECT_EQ(again.ref->Size(), 5u);
}

TEST_F(PerBagTest, SteppingRecoversAfterUpdatesAndSeesEveryElementOfARemovingLoop) {
  PermanentEngine engine(false, Nh(), Nh(), true, "p");
  ASSERT_TRUE(Set(engine, 1, Range(1, 60), false));
  PersistentBag_ComplexCursor cursor;
  cursor.group = N(1);
  engine.ExistsGet(cursor, false);
  std::vector<Natural> visited;
  for (Recno_Ref r = engine.Find(Recno_Ref(), cursor, false, true, true); r;
       r = engine.StepNext(cursor, true)) {
    visited.push_back(r->GetNatural());
    // Each element is removed right after it is visited, and every seventh visit the engine pass
    // runs and the slots are dropped. The walk must still see 1 to 60 in order.
    Set(engine, 1, {r->GetNatural()}, true);
    if (visited.size() % 7 == 0) {
      StepEngine();
      Recno::Reset();
    }
  }
  EXPECT_EQ(visited, Range(1, 60));
  EXPECT_TRUE(Read(engine, 1, false).empty());
}

// ---------------------------------------------------------------- model

struct ModelParams {
  bool permanent;
  bool countduplicates;
  uint32_t seed;
  // scale multiplies the span of values (400) and the limit of long batches (60).
  Natural scale = 1;  // of the values' span and of the long batches
};

class PerBagModelTest : public PerBagTest, public ::testing::WithParamInterface<ModelParams> {};

TEST_P(PerBagModelTest, GroupsFollowAMultisetAcrossUpdatesStepsCommitsAndRestarts) {
  const ModelParams p = GetParam();
  // The seed mixes all three parameters, so every instance draws differently.
  std::mt19937 random(p.permanent * 2 + p.countduplicates + 11 + p.seed * 4);
  std::unique_ptr<PermanentEngine> perm;
  std::unique_ptr<RebuildableEngine> reb;
  // Builds a fresh engine; it is called again after a restart.
  auto make = [&] {
    if (p.permanent)
      perm = std::make_unique<PermanentEngine>(false, Nh(), Nh(), true, "m");
    else
      reb = std::make_unique<RebuildableEngine>(false, Nh(), Nh(), true, "m");
  };
  make();
  const Natural groups = 5, span = 400 * p.scale;
  std::map<Natural, std::multiset<Natural>> model;
  // A per-group log of batches, commits and restarts, added to failure messages.
  std::map<Natural, std::string> history;

  auto set = [&](Natural g, const std::vector<Natural>& batch, bool clear) {
    return p.permanent ? Set(*perm, g, batch, clear, p.countduplicates)
                       : Set(*reb, g, batch, clear, p.countduplicates);
  };
  auto walk = [&](Natural g) { return p.permanent ? Walk(*perm, g) : Walk(*reb, g); };
  auto read = [&](Natural g) { return p.permanent ? Read(*perm, g, false) : Read(*reb, g, false); };

  // A cursor walking group 1 across the updates.
  PersistentBag_ComplexCursor cursor;
  bool walking = false;
  Natural lastanswer = 0;
  // seen is what the current walk returned; everpresent is what it may return; stable is what it
  // must not skip.
  std::set<Natural> seen, everpresent, stable;
  // Elements group 1 held since the value slots were last dropped: a slot
  // may still show any of them.
  std::set<Natural> sincereset;
  // Elements group 1 held throughout since the slots were last dropped: the
  // only ones a walk must not pass over, as older runs hold them too.
  std::set<Natural> steady;
  // Once the slots are dropped, no older run can show anything, so both sets restart from the
  // group's present content.
  auto dropped = [&] {
    sincereset = std::set<Natural>(model[1].begin(), model[1].end());
    steady = sincereset;
  };
  auto startwalk = [&] {
    cursor = PersistentBag_ComplexCursor();
    cursor.group = N(1);
    // Passing true makes the group exist, so a walk over an empty group starts and then ends at
    // once.
    walking = p.permanent ? perm->ExistsGet(cursor, true) : reb->ExistsGet(cursor, true);
    if (!walking) return;
    Recno_Ref r = p.permanent ? perm->Find(Recno_Ref(), cursor, false, true, true)
                              : reb->Find(Recno_Ref(), cursor, false, true, true);
    everpresent = std::set<Natural>(model[1].begin(), model[1].end());
    stable = steady;
    // A walk may show anything present now or held since the last drop.
    everpresent.insert(sincereset.begin(), sincereset.end());
    seen.clear();
    if (!r) {
      walking = false;
      return;
    }
    lastanswer = r->GetNatural();
    seen.insert(lastanswer);
  };
  auto endwalk = [&] {
    // Only stable elements above the first answer are checked.
    for (Natural s : stable)
      if (s > *seen.begin()) EXPECT_TRUE(seen.count(s)) << "stable element " << s << " passed over";
    walking = false;
  };

  for (int round = 0; round < 600; round++) {
    Natural g = 1 + Natural(random() % groups);
    bool clear = random() % 5 < 2;
    // One batch in four is long, up to 60 times scale values; the rest have 1 to 4.
    size_t len = random() % 4 == 0 ? 1 + random() % (60 * p.scale) : 1 + random() % 4;
    std::vector<Natural> batch;
    std::multiset<Natural>& m = model[g];
    for (size_t i = 0; i < len; i++) {
      // Counting removals take only values present, never more copies than the group holds, since
      // over-removal ends the process.
      if (clear && p.countduplicates) {
        if (m.empty()) break;
        auto it = m.begin();
        std::advance(it, random() % m.size());
        if (std::count(batch.begin(), batch.end(), *it) < ptrdiff_t(m.count(*it))) batch.push_back(*it);
      } else {
        // Plain removals mix present values with random ones; absent values are ignored.
        if (clear && !m.empty() && random() % 2) {
          auto it = m.begin();
          std::advance(it, random() % m.size());
          batch.push_back(*it);
        } else {
          batch.push_back(1 + Natural(random() % span));
        }
      }
    }
    std::sort(batch.begin(), batch.end());
    bool came = false;
    // Mirrors the engine. Without counting, a batch's repeats count once, and an element with
    // extra occurrences stays. came turns true when the last occurrence goes.
    if (clear) {
      for (size_t i = 0; i < batch.size(); i++) {
        if (!p.countduplicates && i > 0 && batch[i] == batch[i - 1]) continue;
        auto it = m.find(batch[i]);
        if (it == m.end()) continue;
        if (!p.countduplicates && m.count(batch[i]) > 1) continue;
        m.erase(it);
        if (!m.count(batch[i])) came = true;
        if (g == 1) stable.erase(batch[i]);
        if (g == 1) steady.erase(batch[i]);
      }
    } else {
      // Without counting, present values are skipped; came turns true when a value is new.
      for (size_t i = 0; i < batch.size(); i++) {
        if (m.count(batch[i]) && !p.countduplicates) continue;
        if (!m.count(batch[i])) came = true;
        m.insert(batch[i]);
        if (g == 1) everpresent.insert(batch[i]);
        if (g == 1) sincereset.insert(batch[i]);
      }
    }
    std::string text = std::string(clear ? "-" : "+");
    for (Natural v : batch) text += " " + std::to_string(v);
    history[g] += "\n  " + text;
    ASSERT_EQ(set(g, batch, clear), came) << "round " << round << history[g];

    // Each answer must be larger than the last and one that could have been present.
    if (walking && random() % 2) {
      Recno_Ref r = p.permanent ? perm->StepNext(cursor, true) : reb->StepNext(cursor, true);
      if (!r) {
        endwalk();
      } else {
        Natural v = r->GetNatural();
        EXPECT_GT(v, lastanswer) << "round " << round;
        EXPECT_TRUE(everpresent.count(v)) << v;
        lastanswer = v;
        seen.insert(v);
      }
    } else if (!walking && random() % 8 == 0) {
      startwalk();
    }

    // Each of the three events happens on about one round in forty.
    switch (random() % 40) {
      case 0:
      case 1:
        StepEngine();
        Recno::Reset();
        dropped();
        break;
      case 2:
        // Wide models commit seldom, so that their groups grow long.
        if (p.scale > 1 && random() % 5) break;
        for (auto& [k, v] : history) v += "\n  commit";
        Commit();
        // A rebuildable engine loses its contents at a commit, so the model is cleared and any
        // walk is abandoned.
        if (!p.permanent) {  // the secondary store forgets everything at a commit
          model.clear();
          walking = false;
        }
        dropped();
        break;
      case 3:
        // The walk is dropped and the engine destroyed before Restart; a new engine is built after
        // it.
        if (p.permanent) {
          walking = false;
          perm.reset();
          for (auto& [k, v] : history) v += "\n  restart";
          Restart();
          make();
          dropped();
        }
        break;
      default:
        break;
    }

    if (round % 25 == 0 || round == 599) {
      for (Natural h = 1; h <= groups; h++) {
        TreeFacts facts = walk(h);
        ASSERT_EQ(facts.problem, "") << "group " << h << " round " << round;
        // Walk must list every occurrence and Read each distinct value.
        std::vector<Natural> want(model[h].begin(), model[h].end());
        ASSERT_EQ(facts.elements, want) << "group " << h << " round " << round << history[h];
        std::vector<Natural> distinct(model[h].begin(), model[h].end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        ASSERT_EQ(read(h), distinct);
      }
    }
  }
  if (p.permanent) {
    std::set<Natural> listed;
    // Every group with elements must be listed; an empty group may or may not be.
    Sorted00 all = perm->GetAllGroups();
    for (size_t i = 0; i < all.size(); i++) listed.insert(all.Get(i)->GetNatural());
    for (Natural h = 1; h <= groups; h++) EXPECT_TRUE(listed.count(h) || model[h].empty()) << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PerBagModelTest,
                         ::testing::Values(ModelParams{true, false, 0}, ModelParams{true, true, 0},
                                           ModelParams{false, false, 0}, ModelParams{false, true, 0},
                                           ModelParams{true, false, 37}, ModelParams{true, true, 38},
                                           ModelParams{true, false, 61}, ModelParams{true, true, 62},
                                           // Long rebuildable groups.
                                           ModelParams{false, false, 5, 10}, ModelParams{false, true, 6, 10},
                                           // Rebuildable groups long enough to be split.
                                           ModelParams{false, false, 7, 100},
                                           ModelParams{false, true, 8, 100}),
                         [](const ::testing::TestParamInfo<ModelParams>& info) {
                           // Names read, for example, PermanentCounting38 or
                           // RebuildablePlainWide5.
                           return std::string(info.param.permanent ? "Permanent" : "Rebuildable") +
                                  (info.param.countduplicates ? "Counting" : "Plain") +
                                  (info.param.scale > 1 ? "Wide" : "") + std::to_string(info.param.seed);
                         });

}  // namespace
