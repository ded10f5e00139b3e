// The dependency engine's reads: the read chain and its marks, caching a
// computation's reads and replaying them, which segments a registered
// result ends up depending on, segment numbering and the critical size.
#include "events/depend.h"

#include <gtest/gtest.h>

#include "events/dependfix.h"

namespace {

constexpr uint32_t READ = 100000000;

class DependReadsTest : public DependTest {
 protected:
  // The segments (among candidates) whose change makes the owner recalculate
  // instance n, found by changing them one at a time.
  std::vector<Depend_PrimarySegment> ReadersOf(FakeOwner& owner, uint32_t n,
                                               std::vector<Depend_PrimarySegment> candidates) {
    std::vector<Depend_PrimarySegment> found;
    for (Depend_PrimarySegment s : candidates) {
      size_t before = owner.calls.size();
      Depend::PrimaryChanged(s);
      while (Depend::Step(0)) {
      }
      for (size_t i = before; i < owner.calls.size(); i++)
        if (owner.calls[i].number == n) {
          found.push_back(s);
          break;
        }
    }
    return found;
  }
};

TEST_F(DependReadsTest, ActiveStepCountsReads) {
  EXPECT_EQ(Depend::ActiveStep(), 1u);
  Depend::SegmentRead(3);
  Depend::SegmentRead(3);
  Depend::SegmentRead(4);
  EXPECT_EQ(Depend::ActiveStep(), 4u);
  EXPECT_EQ(Depend::LastSegmentRead(), 4u);
}

TEST_F(DependReadsTest, CachingNothingChangesNothing) {
  Depend::SegmentRead(9);
  Depend::Mark mark = Depend::ActiveStep();
  EXPECT_EQ(Depend::ReadsCached(mark), Depend::Reads(0, 0));
  EXPECT_EQ(Depend::ActiveStep(), mark);
  Depend::CacheRead(0, 0);
  EXPECT_EQ(Depend::ActiveStep(), mark);
}

TEST_F(DependReadsTest, CachedReadsAreCompact) {
  struct Case {
    std::vector<uint32_t> segments;
    Depend::Reads reads;  // positions are those of a cache chain that starts empty
    size_t left;          // entries left on the read chain
  } cases[] = {
      {{7}, {READ + 7, 0}, 1},
      {{7, 7}, {READ + 7, 0}, 1},  // a repeated read collapses
      {{7, 8}, {READ + 7, READ + 8}, 2},
      {{7, 7, 8, 8}, {READ + 7, READ + 8}, 2},
      {{7, 8, 9}, {1, 3}, 2},
      {{7, 8, 7}, {1, 3}, 2},  // only consecutive repeats collapse
  };
  for (const Case& c : cases) {
    Commit();
    Depend::Mark mark = Depend::ActiveStep();
    for (uint32_t s : c.segments) Depend::SegmentRead(s);
    EXPECT_EQ(Depend::ReadsCached(mark), c.reads) << c.segments.size();
    EXPECT_EQ(Depend::ActiveStep(), mark + c.left);
  }
}

TEST_F(DependReadsTest, SingleReadsLeaveTheCacheChainAlone) {
  Depend::Mark mark = Depend::ActiveStep();
  Depend::SegmentRead(7);
  Depend::SegmentRead(7);
  Depend::ReadsCached(mark);
  // The next range starts at the first position: nothing was kept.
  mark = Depend::ActiveStep();
  for (uint32_t s : {1u, 2u, 3u}) Depend::SegmentRead(s);
  EXPECT_EQ(Depend::ReadsCached(mark), Depend::Reads(1, 3));
}

TEST_F(DependReadsTest, ReplayedRangeRegistersEverySegment) {
  FakeOwner owner;
  Depend::Mark inner = Depend::ActiveStep();
  for (uint32_t s : {7u, 8u, 9u}) Depend::SegmentRead(s);
  Depend::Reads cached = Depend::ReadsCached(inner);
  Depend::Mark mark = Depend::ActiveStep();
  Depend::CacheRead(cached.first, cached.second);
  EXPECT_EQ(Depend::ActiveStep(), mark + 2);
  ASSERT_TRUE(owner.PutSecondary(owner.Of(1), mark, 1, 0));
  EXPECT_EQ(Depend::ActiveStep(), mark);
  EXPECT_EQ(ReadersOf(owner, 1, {6, 7, 8, 9, 10}), (std::vector<Depend_PrimarySegment>{7, 8, 9}));
}

TEST_F(DependReadsTest, NestedRangesAreFollowedToTheirSegments) {
  FakeOwner owner;
  // Innermost: 1, 2, 3 cached as a range; the middle computation reads it
  // twice around segment 4 and is cached in turn; the outer one replays the
  // middle and the inner ranges again and reads 5.
  Depend::Mark outer = Depend::ActiveStep();
  Depend::Mark middle = Depend::ActiveStep();
  Depend::Mark inner = Depend::ActiveStep();
  for (uint32_t s : {1u, 2u, 3u}) Depend::SegmentRead(s);
  Depend::Reads innerreads = Depend::ReadsCached(inner);
  Depend::SegmentRead(4);
  Depend::CacheRead(innerreads.first, innerreads.second);
  Depend::Reads middlereads = Depend::ReadsCached(middle);
  EXPECT_EQ(Depend::ActiveStep(), outer + 2);
  Depend::CacheRead(innerreads.first, innerreads.second);
  Depend::CacheRead(middlereads.first, middlereads.second);
  Depend::SegmentRead(5);
  ASSERT_TRUE(owner.PutSecondary(owner.Of(1), outer, 1, 0));
  EXPECT_EQ(ReadersOf(owner, 1, {1, 2, 3, 4, 5, 6}), (std::vector<Depend_PrimarySegment>{1, 2, 3, 4, 5}));
}

TEST_F(DependReadsTest, PrimarySegmentNumbers) {
  EXPECT_EQ(Depend::PutPrimary(true), 4194967295u);
  EXPECT_EQ(Depend::PutPrimary(true), 4194967294u);
  Depend::SegmentRead(4194967294u);  // the lowest-numbered reads are valid too
  Commit();
  EXPECT_EQ(Depend::PutPrimary(true), 4194967295u);

  EXPECT_EQ(Depend::PutPrimary(false), 1u);
  EXPECT_EQ(Depend::PutPrimary(false), 2u);
  Restart();
  EXPECT_EQ(Depend::PutPrimary(false), 3u);
  Commit();
  EXPECT_EQ(Depend::PutPrimary(false), 4u);
}

TEST_F(DependReadsTest, CriticalAboveTwoHundredMillionBytes) {
  EXPECT_FALSE(Depend::IsCritical());
  // 50,000,000 entries of 4 bytes in the cache read chain, cached in batches.
  constexpr uint32_t BATCH = 1000000;
  for (int batch = 0; batch < 50; batch++) {
    Depend::Mark mark = Depend::ActiveStep();
    for (uint32_t i = 0; i < BATCH; i++) Depend::SegmentRead(1 + (i & 1));
    Depend::ReadsCached(mark);
    EXPECT_FALSE(Depend::IsCritical()) << batch;
  }
  Depend::Mark mark = Depend::ActiveStep();
  for (uint32_t s : {1u, 2u, 1u}) Depend::SegmentRead(s);
  Depend::ReadsCached(mark);
  EXPECT_TRUE(Depend::IsCritical());
  Commit();
  EXPECT_FALSE(Depend::IsCritical());
}

TEST_F(DependReadsTest, MalformedReadsAreFatal) {
  auto dies = [](std::function<void()> f, const char* report) {
    EXPECT_EXIT(f(), testing::KilledBySignal(SIGABRT), report);
  };
  dies([] { Depend::SegmentRead(0); }, "Error #7de1189");
  dies([] { Depend::SegmentRead(4194967296u); }, "Error #6de1191");
  dies([] { Depend::LastSegmentRead(); }, "Error #7de1181");
  dies([] { Depend::CacheRead(READ + 1, READ + 2), Depend::CacheRead(1, 2), Depend::LastSegmentRead(); },
       "Error #7de1181");
  dies([] { Depend::CacheRead(READ + 7, 5); }, "Error #7de1206");
  dies([] { Depend::CacheRead(5, 0); }, "Error #7de1208");
  dies([] { Depend::ReadsCached(Depend::ActiveStep() + 1); }, "Error #7de1232");
  // Saving reads that refer beyond the cache read chain, or a reversed range.
  FakeOwner owner;
  dies(
      [&] {
        Depend::Mark mark = Depend::ActiveStep();
        Depend::CacheRead(1, 3);
        owner.PutSecondary(owner.Of(1), mark, 1, 0);
      },
      "Error #7de1296");
  dies(
      [&] {
        Depend::Mark mark = Depend::ActiveStep();
        Depend::CacheRead(3, 2);
        owner.PutSecondary(owner.Of(1), mark, 1, 0);
      },
      "Error #7de1308");
}

}  // namespace
