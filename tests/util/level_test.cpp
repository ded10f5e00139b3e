// Levels and level maps: combining levels and the combined level of a group.
#include "util/level.h"

#include <gtest/gtest.h>

#include "support/pools.h"

namespace {

TEST(Level, AbsorbKeepsTheLargerMagnitudeAndAnyPending) {
  struct Case {
    int a, b, result;
  };
  // The larger magnitude is kept, and the result is negative (pending) if either side was
  // negative: -2 absorbs 3 gives -3, and -1 absorbs 1 gives -1.
  const Case cases[] = {{-2, 3, -3}, {4, -5, -5}, {7, 2, 7}, {2, 7, 7}, {1, 1, 1}, {-1, 1, -1}, {-6, -2, -6}};
  for (const Case& c : cases) {
    Level l(c.a);
    l.Absorb(Level(c.b));
    EXPECT_EQ(l.Get(), c.result) << c.a << " absorbs " << c.b;
  }
}

TEST(Level, IncreaseKeepsTheSign) {
  Level up(3), down(-3);
  // The magnitude grows by one and the sign stays: 3 becomes 4 and -3 becomes -4, and only the
  // negative one is Pending.
  up.Increase();
  down.Increase();
  EXPECT_EQ(up.Get(), 4);
  EXPECT_EQ(down.Get(), -4);
  EXPECT_TRUE(down.Pending());
  EXPECT_FALSE(up.Pending());
}

class LevelMapTest : public FrameTest {};

TEST_F(LevelMapTest, CountsAndRecomputesTheMaximum) {
  Level_Map map;
  // An empty map reports 1 as its maximum.
  EXPECT_EQ(map.MaxLevel().Get(), 1);
  map.Insert(Level(3));
  map.Insert(Level(3));
  // Insertions are counted: after two inserts of 3, one erase still leaves 3 as the maximum, and
  // the second brings back 1.
  map.Erase(Level(3));
  EXPECT_EQ(map.MaxLevel().Get(), 3);
  map.Erase(Level(3));
  EXPECT_EQ(map.MaxLevel().Get(), 1);
  EXPECT_TRUE(map.IsEmpty());
}

TEST_F(LevelMapTest, PendingLevelsDominateUntilErased) {
  Level_Map map;
  map.Insert(Level(-4));
  map.Insert(Level(2));
  EXPECT_EQ(map.MaxLevel().Get(), -4);
  map.Insert(Level(6));
  // While a pending level is present, the maximum is negative with the largest magnitude: -4 with
  // 2 gives -4, and adding 6 gives -6.
  EXPECT_EQ(map.MaxLevel().Get(), -6);
  map.Erase(Level(-4));
  EXPECT_EQ(map.MaxLevel().Get(), 6);
  map.Erase(Level(6));
  EXPECT_EQ(map.MaxLevel().Get(), 2);
}

TEST_F(LevelMapTest, BaseLevelAndUnknownLevelsChangeNothing) {
  Level_Map map;
  map.Insert(Level(1));
  EXPECT_TRUE(map.IsEmpty());
  map.Insert(Level(5));
  // Level 1 is never stored, and erasing 1 or the absent 7 leaves the count of 5 untouched.
  map.Erase(Level(1));
  map.Erase(Level(7));
  EXPECT_EQ(map.MaxLevel().Get(), 5);
  map.Erase(Level(5));
  EXPECT_TRUE(map.IsEmpty());
}

}  // namespace
