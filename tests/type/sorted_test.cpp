// Sorted record vectors: searches, sorting and duplicate removal, reference
// counts, the shared set values and their front-coded disk form, and stored
// sets that are cut off or corrupt.
#include "type/sorted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "valuekinds.h"

namespace {

using namespace valuekinds;

// Holders used to read records back from disk form: global, natural, string, and pairs whose head
// and tail both read through the natural holder.
class SortedTest : public ValueTest {
 protected:
  Holder global{RK_GLOBAL};
  Holder natH{RK_NATURAL};
  Holder strH{RK_STRING};
  Holder pairH{&natH, &natH};
};

// Each element holds its own count on a freshly made natural.
Sorted00 Naturals(std::initializer_list<Natural> values) {
  Sorted00 v;
  for (Natural n : values) v.push_back(Nat::Make(n));
  return v;
}

std::vector<Natural> Values(const Sorted00& v) {
  std::vector<Natural> out;
  for (Recno* r : v) out.push_back(r->GetNatural());
  return out;
}

Recno_Ref P(Natural h, Natural t) { return Pair::Make(Nat::Make(h), Nat::Make(t)); }

// LowerBound and UpperBound return iterators, and these helpers turn them into indices for the
// tables.
size_t Lower(const Sorted00& v, const Recno& x, bool ascending) {
  return size_t(Sorted00::LowerBound(v.begin(), v.end(), x, ascending) - v.begin());
}
size_t Upper(const Sorted00& v, const Recno& x, bool ascending) {
  return size_t(Sorted00::UpperBound(v.begin(), v.end(), x, ascending) - v.begin());
}

// An empty range gives back its begin, at every position of a vector and in both orders.
TEST_F(SortedTest, BoundsOfEmptyRangesAreTheirBegin) {
  Sorted00 none;
  Recno_Ref three = Nat::Make(3);
  EXPECT_EQ(Sorted00::LowerBound(none.begin(), none.end(), *three, true), none.begin());
  Sorted00 v = Naturals({1, 3, 5});
  for (bool ascending : {true, false}) {
    for (size_t at = 0; at <= v.size(); at++) {
      auto begin = v.begin() + ptrdiff_t(at);
      EXPECT_EQ(Sorted00::LowerBound(begin, begin, *three, ascending), begin);
    }
  }
  Sorted00 pairs;
  pairs.push_back(P(1, 1));
  Recno_Ref probe = P(2, 0);
  EXPECT_EQ(Sorted00::UpperBound(pairs.begin() + 1, pairs.begin() + 1, *probe, true), pairs.begin() + 1);
}

// A descending vector is searched with the order reversed: in 5 3 3 1 the lower bound of 4 is
// index 1, and that of 0 is index 4, past everything.
TEST_F(SortedTest, SearchesInBothOrders) {
  Sorted00 up = Naturals({1, 3, 3, 5});
  Sorted00 down = Naturals({5, 3, 3, 1});
  struct Case {
    Natural probe;
    size_t ascending, descending;
  } cases[] = {{0, 0, 4}, {1, 0, 3}, {3, 1, 1}, {4, 3, 1}, {5, 3, 0}, {6, 4, 0}};
  for (const Case& c : cases) {
    Recno_Ref probe = Nat::Make(c.probe);
    EXPECT_EQ(Lower(up, *probe, true), c.ascending) << c.probe;
    EXPECT_EQ(Lower(down, *probe, false), c.descending) << c.probe;
  }
  // An element found by its own pointer is where it is equal.
  EXPECT_EQ(Lower(up, *up[2], true), 1u);
  // The run of pairs with one head ends at the upper bound.
  Sorted00 pairs;
  for (auto [h, t] : std::vector<std::pair<Natural, Natural>>{{1, 1}, {1, 2}, {2, 1}, {2, 5}, {3, 9}})
    pairs.push_back(P(h, t));
  Recno_Ref probe = P(2, 7);
  // The lower bound compares pairs by head, then tail, so (2, 7) falls after (2, 5), at 4.
  EXPECT_EQ(Lower(pairs, *probe, true), 4u);
  EXPECT_EQ(Upper(pairs, *probe, true), 4u);
  Recno_Ref first = P(2, 0);
  EXPECT_EQ(Lower(pairs, *first, true), 2u);
  // The upper bound of (2, 0) is 4, not 2, because pairs with the same head do not count as
  // greater. The whole run with head 2 therefore lies before it, while the lower bound uses the
  // tail and stops at 2.
  EXPECT_EQ(Upper(pairs, *first, true), 4u);
  Sorted00 reversed(pairs);
  std::reverse(reversed.begin(), reversed.end());
  // In the reversed vector (3,9) (2,5) (2,1) (1,2) (1,1), the run with head 2 ends at index 3.
  EXPECT_EQ(Upper(reversed, *first, false), 3u);
}

// Sort and LowerBound against the standard library on random values.
TEST_F(SortedTest, SortAndSearchAgreeWithTheStandardLibrary) {
  // The fixed seed makes every run draw the same 200 vectors of 0 to 39 values between 1 and 20.
  // Probes 0 to 21 also fall below and above all of them.
  std::mt19937 random(7);
  for (int round = 0; round < 200; round++) {
    std::vector<Natural> values;
    for (size_t n = random() % 40; n > 0; n--) values.push_back(1 + random() % 20);
    Sorted00 v;
    for (Natural n : values) v.push_back(Nat::Make(n));
    for (bool ascending : {true, false}) {
      v.Sort(ascending);
      std::vector<Natural> expected = values;
      std::sort(expected.begin(), expected.end());
      if (!ascending) std::reverse(expected.begin(), expected.end());
      ASSERT_EQ(Values(v), expected);
      for (Natural probe = 0; probe <= 21; probe++) {
        Recno_Ref p = Nat::Make(probe);
        // std::lower_bound with std::greater gives the expected index for the descending order.
        size_t want =
            ascending ? std::lower_bound(expected.begin(), expected.end(), probe) - expected.begin()
                      : std::lower_bound(expected.begin(), expected.end(), probe, std::greater<Natural>()) -
                            expected.begin();
        EXPECT_EQ(Lower(v, *p, ascending), want);
      }
    }
    v.Sort(true);
    // After an ascending sort, EraseDuplicates must agree with std::unique.
    v.EraseDuplicates();
    std::vector<Natural> unique = values;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(Values(v), unique);
  }
}

// Only adjacent equal values form a run, so the trailing 1 in the last row stays. The first
// element's pointer is checked to be the one kept.
TEST_F(SortedTest, EraseDuplicatesKeepsTheFirstOfEachRun) {
  struct Case {
    std::vector<Natural> in, out;
  } cases[] = {{{}, {}}, {{4}, {4}}, {{2, 2, 2, 2}, {2}}, {{1, 1, 2, 3, 3, 3, 1}, {1, 2, 3, 1}}};
  for (const Case& c : cases) {
    Sorted00 v;
    for (Natural n : c.in) v.push_back(Nat::Make(n));
    Recno* first = v.empty() ? nullptr : v[0];
    v.EraseDuplicates();
    EXPECT_EQ(Values(v), c.out);
    if (first) {
      EXPECT_EQ(v[0], first);
    }
  }
  // The same pointer twice counts as a duplicate.
  Sorted00 v;
  Recno_Ref r = Nat::Make(9);
  v.push_back(r);
  v.push_back(r);
  // r and two elements make three counts, and erasing the second element releases one.
  EXPECT_EQ(r->LockCount(), 3u);
  v.EraseDuplicates();
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(r->LockCount(), 2u);
}

// Each element owns one count on its record through copy, assignment, Put, insert, erase and move,
// and the counts below trace it step by step.
TEST_F(SortedTest, EveryElementHoldsOneReference) {
  Recno_Ref a = Nat::Make(1), b = Nat::Make(2);
  {
    Sorted00 v;
    v.push_back(a);
    v.insert(v.begin(), b);
    EXPECT_EQ(a->LockCount(), 2u);
    Sorted00 copy(v);
    EXPECT_EQ(a->LockCount(), 3u);
    copy = v;
    copy = copy;
    EXPECT_EQ(a->LockCount(), 3u);
    copy.Put(0, b);  // the same record: nothing changes
    EXPECT_EQ(b->LockCount(), 3u);
    // Replacing b with a moves one count from b to a, leaving copy as a a.
    copy.Put(0, a);
    EXPECT_EQ(a->LockCount(), 4u);
    EXPECT_EQ(b->LockCount(), 2u);
    // copy is left with one a.
    copy.erase(copy.begin());
    EXPECT_EQ(a->LockCount(), 3u);
    // copy becomes a, b, a, so a gains one count.
    copy.insert(copy.end(), v.begin(), v.end());
    EXPECT_EQ(Values(copy), (std::vector<Natural>{1, 2, 1}));
    EXPECT_EQ(a->LockCount(), 4u);
    copy.erase(copy.begin(), copy.end());
    EXPECT_EQ(a->LockCount(), 2u);
    // Moving hands v's elements over with their counts, so no count changes.
    Sorted00 moved(static_cast<Sorted00&&>(v));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(a->LockCount(), 2u);
    EXPECT_EQ(moved.Get(1).ref, a.ref);
    EXPECT_EQ(moved.Back().ref, a.ref);
    moved.clear();
    EXPECT_EQ(a->LockCount(), 1u);
    // This count is released when moved is destroyed at the end of the scope.
    moved.push_back(a);
  }
  EXPECT_EQ(a->LockCount(), 1u);
  EXPECT_EQ(b->LockCount(), 1u);
}

// Sorted1 keeps each record and its link at the same index, and InsertAt puts 3 with link 30
// between 1 and 5.
TEST_F(SortedTest, LinksStayInStep) {
  Sorted1 s;
  s.PushBack(Nat::Make(1), 10);
  s.PushBack(Nat::Make(5), 50);
  s.InsertAt(1, Nat::Make(3), 30);
  s.PushBack(Nat::Make(7), 70);
  EXPECT_EQ(Values(s.recnos), (std::vector<Natural>{1, 3, 5, 7}));
  EXPECT_EQ(std::vector<uint32_t>(s.links.begin(), s.links.end()), (std::vector<uint32_t>{10, 30, 50, 70}));
  Recno_Ref four = Nat::Make(4);
  EXPECT_EQ(s.LowerBound(0, s.size(), *four, true), 2u);
  // LowerBound searches only the index range given but answers with an index into the whole
  // vector. 4 belongs at 2, so a search starting at 3 returns 3.
  EXPECT_EQ(s.LowerBound(3, s.size(), *four, true), 3u);
  s.EraseAt(0);
  s.PutLinkAt(0, 31);
  // After erasing index 0 the records are 3 5 7, so index 2 is 7; it is replaced by 8 and its link
  // 70 stays.
  s.PutRecnoAt(2, Nat::Make(8));
  EXPECT_EQ(s.RecnoAt(0)->GetNatural(), 3u);
  EXPECT_EQ(s.LinkAt(0), 31u);
  EXPECT_EQ(s.BackRecno()->GetNatural(), 8u);
  // Erasing indices 0 and 1 leaves only 8 with link 70.
  s.EraseBetween(0, 2);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.LinkAt(0), 70u);
}

// Writes the set and checks that DiskSize0 predicted the byte count exactly.
std::vector<uint8_t> Written(const Sorted_Ref& set) {
  Buffer out;
  set.Write(out);
  EXPECT_EQ(set.DiskSize0(), out.bytes.size());
  return out.bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> Word(uint32_t w) {
  std::vector<uint8_t> b;
  PutWord(b, w);
  return b;
}

// The first word is 0 only for a null set. An empty non-null set writes the high bit with a count
// of 0 so that it differs from null, and a linked set sets the same bit beside its count. The
// segment word follows, then the elements, and a linked set ends with its links.
TEST_F(SortedTest, CountWordsOfTheDiskForm) {
  Sorted_Segments none;
  Sorted_Ref null(Sorted00(), 0, none);
  EXPECT_TRUE(null.IsNull());
  EXPECT_TRUE(null.IsEmpty());
  EXPECT_EQ(Written(null), Word(0));
  // Empty content with segment 0 makes a null set, with links or without.
  Sorted_Ref nulllinks(Sorted1(), 0);
  EXPECT_TRUE(nulllinks.IsNull());

  Sorted_Ref empty(Sorted00(), 77, none);
  EXPECT_FALSE(empty.IsNull());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(Written(empty), Concat({Word(0x80000000u), Word(77)}));

  Sorted1 linked;
  linked.PushBack(Nat::Make(4), 40);
  linked.PushBack(Nat::Make(6), 60);
  Sorted_Ref one(linked, 5);
  EXPECT_EQ(one.Level(), 1);
  // After the first element, each later one starts with a byte giving its shared leading
  // components plus one; 4 and 6 share none, hence 1.
  EXPECT_EQ(Written(one), Concat({Word(0x80000002u), Word(5), Word(4), {1}, Word(6), Word(40), Word(60)}));

  // An empty set with links is written like an empty set without.
  Sorted_Ref emptylinks(Sorted1(), 3);
  EXPECT_EQ(emptylinks.Level(), 1);
  Buffer in(Written(emptylinks));
  Sorted_Ref back(natH, in);
  EXPECT_TRUE(in.IsOk());
  EXPECT_EQ(back.Level(), 0);
  EXPECT_EQ(back.Segment(), 3u);
}

// A set without links carries one segment per record, and the segments come back in order after
// the elements.
TEST_F(SortedTest, SetsRoundTrip) {
  Sorted00 records = Naturals({5, 5, 7, 300});
  Sorted_Segments segments{5, 3, 200, 200};
  Sorted_Ref set(records, 9, segments);
  // Equal neighbours share their one component: the byte 2 and nothing else.
  // Segment differences are compact integers: 5, -2, 197, 0.
  EXPECT_EQ(Written(set), Concat({Word(4),
                                  Word(9),
                                  Word(5),
                                  {2},
                                  {1},
                                  Word(7),
                                  {1},
                                  Word(300),
                                  {0x05, 0xBE, 0xFE, 0xBF, 0xC5, 0x00}}));
  // Exhausted shows the reader consumed exactly what was written.
  Buffer in(Written(set));
  Sorted_Ref back(natH, in);
  ASSERT_TRUE(in.IsOk());
  EXPECT_TRUE(in.Exhausted());
  EXPECT_EQ(back.Level(), 0);
  EXPECT_EQ(back.Segment(), 9u);
  EXPECT_EQ(Values(back.Content0()), (std::vector<Natural>{5, 5, 7, 300}));
  EXPECT_EQ(std::vector<uint32_t>(back.Segments0().begin(), back.Segments0().end()),
            (std::vector<uint32_t>{5, 3, 200, 200}));

  Sorted1 linked;
  // Links 200, 400 and 600 go with pairs whose heads are all 1.
  for (Natural n : {2u, 4u, 6u}) linked.PushBack(P(1, n), n * 100);
  Sorted_Ref withlinks(linked, 1);
  Buffer in1(Written(withlinks));
  // The pair holder reads the pairs back, each component through the natural holder.
  Sorted_Ref back1(pairH, in1);
  ASSERT_TRUE(in1.IsOk());
  EXPECT_TRUE(in1.Exhausted());
  ASSERT_EQ(back1.Level(), 1);
  EXPECT_EQ(back1.Content1().size(), 3u);
  EXPECT_EQ(back1.Content1().RecnoAt(2)->GetTail()->GetNatural(), 6u);
  EXPECT_EQ(back1.Content1().LinkAt(2), 600u);
}

TEST_F(SortedTest, FrontCodingSharesLeadingComponents) {
  // Pairs with one head: the byte 2, then only the tail.
  Sorted00 pairs;
  pairs.push_back(P(5, 7));
  pairs.push_back(P(5, 9));
  pairs.push_back(P(5, 9));
  pairs.push_back(P(6, 1));
  Buffer out;
  // Sorted_Write0 writes only the elements, with no count or segment word, so Sorted_Read0 is told
  // the count instead.
  Sorted_Write0(pairs, out);
  // The third pair equals the second in both components, so byte 3 stands for it alone; the fourth
  // shares nothing, so its byte is 1.
  EXPECT_EQ(out.bytes, Concat({Word(5), Word(7), {2}, Word(9), {3}, {1}, Word(6), Word(1)}));
  EXPECT_EQ(Sorted_DiskSize0(pairs), out.bytes.size());
  Sorted00 back;
  ASSERT_TRUE(Sorted_Read0(pairH, out, 4, back));
  EXPECT_EQ(back.size(), 4u);
  for (size_t i = 0; i < 4; i++) EXPECT_TRUE(back[i]->Equal(*pairs[i])) << i;

  // Strings share up to 254 bytes; the rest follows.
  std::string prefix(300, 'p');
  Sorted00 strings;
  strings.push_back(Str::Make(prefix + "a"));
  strings.push_back(Str::Make(prefix + "b"));
  strings.push_back(Str::Make("pq"));
  Buffer text;
  Sorted_Write0(strings, text);
  EXPECT_EQ(Sorted_DiskSize0(strings), text.bytes.size());
  // The first string takes 4 bytes and then its 301 bytes, so the second starts at byte 305.
  size_t second = 4 + 301;
  // 255 is 254 shared bytes plus one.
  EXPECT_EQ(text.bytes[second], 255);
  EXPECT_EQ(text.bytes[second + 1], 47);  // the remainder: 46 bytes of p and the b
  // After the remainder's 4-byte length and its 47 bytes, the third string shares only its first p
  // with the second, hence byte 2.
  EXPECT_EQ(text.bytes[second + 4 + 1 + 47], 2);
  Sorted00 strback;
  ASSERT_TRUE(Sorted_Read0(strH, text, 3, strback));
  for (size_t i = 0; i < 3; i++) EXPECT_TRUE(strback[i]->Equal(*strings[i])) << i;
}

TEST_F(SortedTest, CorruptStoredSetsStopReading) {
  struct Case {
    const char* name;
    Holder* holder;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Global records take no bytes after the first, only their prefix byte:
      // a huge count ends with the data, not after 2^31 turns.
      {"huge count", &global, Concat({Word(0x7FFFFFFFu), Word(1), {1, 1, 1}})},
      {"huge linked count", &global, Concat({Word(0xFFFFFFFFu), Word(1), {1, 1}})},
      {"links cut off", &natH, Concat({Word(0x80000002u), Word(0), Word(3), {1}, Word(4), Word(9)})},
      {"segments cut off", &natH, Concat({Word(2), Word(0), Word(3), {1}, Word(4), {5, 0xBE}})},
      {"null element byte", &natH, Concat({Word(2), Word(0), Word(3), {0}, Word(4), {0, 0}})},
      {"no record", &natH, Concat({Word(2), Word(0), Word(0), {1}, Word(4), {0, 0}})},
      {"segment word cut off", &natH, Concat({Word(1), {0, 0}})},
      {"count cut off", &natH, {1, 0}},
  };
  // Every case must leave the stream failed and the set null, never a partly read set.
  for (Case& c : cases) {
    Buffer in(c.bytes);
    Sorted_Ref set(*c.holder, in);
    EXPECT_FALSE(in.IsOk()) << c.name;
    EXPECT_TRUE(set.IsNull()) << c.name;
  }
}

// b starts out sharing a's value, so ChangeSegment first copies it, segment list included, and
// leaves a at 10. Once b owns its copy, a second change is made in place.
TEST_F(SortedTest, ChangeSegmentCopiesASharedSet) {
  Sorted_Segments segments{1, 2};
  Sorted_Ref a(Naturals({1, 2}), 10, segments);
  Sorted_Ref b(a);
  b.ChangeSegment(20);
  EXPECT_EQ(a.Segment(), 10u);
  EXPECT_EQ(b.Segment(), 20u);
  EXPECT_NE(a.ref, b.ref);
  EXPECT_EQ(b.Segments0().size(), 2u);
  Sorted_Shared* own = b.ref;
  b.ChangeSegment(30);
  EXPECT_EQ(b.ref, own);
  // A null set reads as segment 0 with empty content and no element. Changing its segment makes it
  // an empty non-null set at level 0.
  Sorted_Ref null;
  EXPECT_EQ(null.Segment(), 0u);
  EXPECT_TRUE(null.Segments0().empty());
  EXPECT_TRUE(null.Content0().empty());
  EXPECT_EQ(null.Get0(), nullptr);
  null.ChangeSegment(4);
  EXPECT_FALSE(null.IsNull());
  EXPECT_EQ(null.Level(), 0);
  EXPECT_EQ(null.Segment(), 4u);
}

// Each misuse aborts with its own error text: writing a set with fewer segments than records,
// asking a linked set for its segment list, and calling Get0 on a linked set, even an empty one.
TEST_F(SortedTest, MisuseIsFatal) {
  EXPECT_EXIT(
      {
        Sorted_Segments one{1};
        Sorted_Ref set(Naturals({1, 2}), 1, one);
        Buffer out;
        set.Write(out);
      },
      testing::KilledBySignal(SIGABRT), "Error #7so214");
  EXPECT_EXIT(
      {
        Sorted1 linked;
        linked.PushBack(Nat::Make(1), 1);
        Sorted_Ref set(linked, 1);
        set.Segments0();
      },
      testing::KilledBySignal(SIGABRT), "Error #7so178");
  EXPECT_EXIT(
      {
        Sorted_Ref set(Sorted1(), 1);
        set.Get0();
      },
      testing::KilledBySignal(SIGABRT), "Error #7so317");
}

}  // namespace
