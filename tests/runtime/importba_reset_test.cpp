// Invalidation of an imported bag's copy: a change notice forgets one valid
// part, a soft reset drops every part table but keeps the copy and the
// locks, import lines change the copy alone in batches, and a full delete
// empties the copy without telling the server.
#include <gtest/gtest.h>

#include "importfix.h"
#include "util/exim.h"

namespace {

class ImportResetTest : public ImportTest {};

TEST_F(ImportResetTest, ANoticeForgetsOnlyAValidPart) {
  Start(false);
  TwoParts(true);
  SegmentWatch watch;
  Depend_PrimarySegment first = SegmentOf(9, 0), rest = SegmentOf(9, 1);
  watch.Watch(first);
  watch.Watch(rest);
  B().Forget(Part(9, 5));  // asked, not answered: untouched
  B().Forget(Part(9, 3));  // no such part
  B().Forget(Part(8, 0));  // no such group
  EXPECT_EQ(Table(9), "5 | V16384 Q8192");
  B().Forget(Part(9, 0));
  EXPECT_EQ(Table(9), "5 | I16384 Q8192");
  StepEngine();
  EXPECT_EQ(watch.told, std::set<Depend_PrimarySegment>{first});
  // Nothing is sent until a read enters the part.
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 8192, 5)});
  watch.told.clear();
  watch.Watch(first);
  B().Forget(Part(9, 0));  // a second notice: nothing
  StepEngine();
  EXPECT_EQ(watch.told, std::set<Depend_PrimarySegment>{});
  EXPECT_EQ(Copy(9), Range(1, 5));
  EXPECT_EQ(Read(9, 2), (ImportRead{{2, 3, 4, 5}, true}));
  EXPECT_EQ(Queued(), (std::vector<std::string>{Q(9, 8192, 5), Q(9, 8192)}));
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Halving requested part size to 8192"});
}

TEST_F(ImportResetTest, ASoftResetDropsThePartTablesAndKeepsCopyAndLocks) {
  Start(true);
  Read(4);
  Answer(Records(0, 4, {1}));
  TwoParts(true);
  Insert(4, 2);
  SegmentWatch watch;
  std::set<Depend_PrimarySegment> segments = {SegmentOf(9, 0), SegmentOf(9, 1), SegmentOf(4, 0)};
  for (Depend_PrimarySegment s : segments) watch.Watch(s);
  EXPECT_FALSE(B().IsVolatile(N(4)));
  Resetable::ResetOrigin(TIER);
  EXPECT_EQ(Dropped(), 1);
  EXPECT_EQ(Table(9), "none");
  EXPECT_EQ(Table(4), "none");
  StepEngine();
  EXPECT_EQ(watch.told, segments);
  EXPECT_EQ(Copy(9), Range(1, 5));
  EXPECT_EQ(Copy(4), (std::vector<Natural>{1, 2}));
  EXPECT_EQ(LockOf(4, 2), 1u);
  EXPECT_TRUE(B().IsVolatile(N(4)));
  EXPECT_TRUE(B().IsVolatile(N(9)));
  // Absent records go to the server again; a group starts anew.
  size_t before = Queued().size();
  Remove(4, 7);
  EXPECT_EQ(Queued().size(), before + 1);
  EXPECT_EQ(LockOf(4, 7), 1u);
  EXPECT_EQ(Read(9), (ImportRead{Range(1, 5), true}));
  EXPECT_EQ(Queued().back(), Q(9, 16384));
  EXPECT_EQ(Table(9), " | Q16384");
  EXPECT_TRUE(Resetable::WritableOrigin(TIER));
}

TEST_F(ImportResetTest, ImportLinesChangeTheCopyInBatches) {
  Start(true);
  TwoParts(true);
  Natural e1 = 11, e2 = 12, e3 = 3, e4 = 14;
  B().SetValue(N(9), N(e1), false);
  B().SetValue(N(9), N(e2), false);
  EXPECT_EQ(Copy(9), Range(1, 5));  // not yet applied
  B().SetValue(N(9), N(e3), true);
  EXPECT_EQ(Copy(9), (std::vector<Natural>{1, 2, 3, 4, 5, 11, 12}));
  B().SetValue(N(7), N(e4), false);
  EXPECT_EQ(Copy(9), (std::vector<Natural>{1, 2, 4, 5, 11, 12}));
  EXPECT_EQ(Copy(7), std::vector<Natural>{});
  B().Flush();
  EXPECT_EQ(Copy(7), std::vector<Natural>{e4});
  B().Flush();  // nothing pending: nothing happens
  EXPECT_EQ(Copy(7), std::vector<Natural>{e4});
  // The copy alone: no message, lock or part change.
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 8192, 5)});
  EXPECT_EQ(TotalOf(9), 0u);
  EXPECT_EQ(TotalOf(7), 0u);
  EXPECT_EQ(Table(9), "5 | V16384 Q8192");
  EXPECT_EQ(Table(7), "none");
}

TEST_F(ImportResetTest, AFullDeleteEmptiesTheCopyAndTellsTheServerNothing) {
  for (bool changable : {false, true}) {
    SCOPED_TRACE(changable);
    Again(changable);
    Start(changable);
    TwoParts(true);
    Fill(9, {7, 8});
    if (changable) Insert(9, 6);
    size_t queued = Queued().size();
    SegmentWatch watch;
    watch.Watch(SegmentOf(9, 0));
    B().DeleteAll();
    EXPECT_EQ(Copy(9), std::vector<Natural>{});
    EXPECT_EQ(Queued().size(), queued);
    // Valid parts must be asked again; the outstanding question stays.
    EXPECT_EQ(Table(9), "5 | I16384 Q8192");
    EXPECT_EQ(TotalOf(9), changable ? 1u : 0u);
    StepEngine();
    EXPECT_EQ(watch.told.size(), 1u);
    EXPECT_EQ(Read(9), (ImportRead{{}, true}));
    // The outstanding answer merges into the emptied copy.
    Answer(Records(5, 9, {5, 7}));
    EXPECT_EQ(Copy(9), (std::vector<Natural>{7}));
    EXPECT_FALSE(Suspended());
  }
}

}  // namespace
