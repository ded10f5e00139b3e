// The record value cache: misses, hits with their level and cost,
// replacement, keys matched by user and equal records, the reset that
// releases everything and the retirement that hides everything at once and
// releases a large cache when asked.
#include "type/recnoval.h"

#include <gtest/gtest.h>

#include "support/pools.h"
#include "type/testkinds.h"
#include "util/timer.h"

namespace {

class RecnoValueTest : public FrameTest {
 protected:
  void TearDown() override {
    Recno::Reset();
    FrameTest::TearDown();
  }
};

TEST_F(RecnoValueTest, MissBeforeAnyValue) {
  Recno::Reset();
  Recno_ValueUser user;
  Recno_ValueGetter getter(user, TestNatural::Make(1));
  Level level(-7);
  Recno_Value v = getter.GetValue(level);
  EXPECT_TRUE(v.IsNone());
  EXPECT_EQ(level.Get(), 1);
}

TEST_F(RecnoValueTest, HitGivesValueLevelAndCost) {
  Recno_ValueUser user;
  Recno_Ref value = TestNatural::Make(500);
  {
    Recno_ValueGetter getter(user, TestNatural::Make(3));
    getter.ReplaceValue(Recno_Value::Object(value.ref), 40, Level(-4));
  }
  EXPECT_EQ(value->LockCount(), 2u);  // the cache holds a reference

  // Another record equal to the key finds the entry.
  Recno_ValueGetter getter(user, TestNatural::Make(3));
  uint32_t counted = Counter_data.counter;
  Level level;
  Recno_Value v = getter.GetValue(level);
  EXPECT_EQ(v.GetRecno(), value.ref);
  EXPECT_EQ(level.Get(), -4);
  EXPECT_EQ(Counter_data.counter - counted, 40u);
}

TEST_F(RecnoValueTest, KeysAreUserAndRecord) {
  Recno_ValueUser first, second;
  EXPECT_EQ(second.myid, first.myid + 1);
  Recno_ValueGetter(first, TestNatural::Make(1)).ReplaceValue(Recno_Value::Code(10), 0, Level(2));
  Recno_ValueGetter(second, TestNatural::Make(1)).ReplaceValue(Recno_Value::Code(20), 0, Level(3));
  Recno_ValueGetter(first, TestNatural::Make(2)).ReplaceValue(Recno_Value::Code(30), 0, Level(4));
  struct Case {
    Recno_ValueUser& user;
    Natural key;
    uintptr_t code;
  } cases[] = {{first, 1, 10}, {second, 1, 20}, {first, 2, 30}, {second, 2, Recno_Value::NONE}};
  for (const Case& c : cases) {
    Level level;
    EXPECT_EQ(Recno_ValueGetter(c.user, TestNatural::Make(c.key)).GetValue(level).GetCode(), c.code)
        << c.user.myid << " " << c.key;
  }
}

TEST_F(RecnoValueTest, ReplacingReleasesTheOldValue) {
  Recno_ValueUser user;
  Recno_Ref a = TestNatural::Make(1), b = TestNatural::Make(2);
  Recno_ValueGetter getter(user, TestNatural::Make(9));
  getter.ReplaceValue(Recno_Value::Object(a.ref), 0, Level(1));
  getter.ReplaceValue(Recno_Value::Object(b.ref), 0, Level(2));
  EXPECT_EQ(a->LockCount(), 1u);
  EXPECT_EQ(b->LockCount(), 2u);
  getter.ReplaceValue(Recno_Value::Code(5), 0, Level(1));
  EXPECT_EQ(b->LockCount(), 1u);
}

TEST_F(RecnoValueTest, ResetReleasesValuesAndKeys) {
  Recno_ValueUser user;
  Recno_Ref value = TestNatural::Make(1), key = TestNatural::Make(2);
  Recno_ValueGetter(user, key).ReplaceValue(Recno_Value::Object(value.ref), 0, Level(1));
  EXPECT_NE(Recno_valuemaps, nullptr);
  EXPECT_EQ(key->LockCount(), 2u);
  Recno::Reset();
  EXPECT_EQ(Recno_valuemaps, nullptr);
  EXPECT_EQ(value->LockCount(), 1u);
  EXPECT_EQ(key->LockCount(), 1u);
  Level level;
  EXPECT_TRUE(Recno_ValueGetter(user, key).GetValue(level).IsNone());
  Recno::Reset();  // a second reset has nothing to do
}

// A small cache retires as a reset does; a large one is hidden at once and
// let go of when asked, the rest by a reset.
TEST_F(RecnoValueTest, RetiringHidesEverythingAndReleasesALargeCacheWhenAsked) {
  Recno_ValueUser user;
  Recno_Ref value = TestNatural::Make(7), small = TestNatural::Make(1);
  Recno_ValueGetter(user, small).ReplaceValue(Recno_Value::Object(value.ref), 0, Level(1));
  Recno_Retire();
  EXPECT_EQ(Recno_valuemaps, nullptr);
  EXPECT_EQ(Recno_RetiredCount(), 0u);
  EXPECT_EQ(value->LockCount(), 1u);
  EXPECT_EQ(small->LockCount(), 1u);

  // Every entry holds the one value; keys 1 ... n.
  const Natural n = 70000;
  auto fill = [&]() {
    for (Natural k = 1; k <= n; k++)
      Recno_ValueGetter(user, TestNatural::Make(k)).ReplaceValue(Recno_Value::Object(value.ref), 0, Level(1));
  };
  fill();
  EXPECT_EQ(value->LockCount(), 1u + n);
  Recno_Retire();
  EXPECT_EQ(Recno_RetiredCount(), size_t(n));
  EXPECT_EQ(value->LockCount(), 1u + n);
  Level level;
  for (Natural k : {1u, n / 2, n})
    EXPECT_TRUE(Recno_ValueGetter(user, TestNatural::Make(k)).GetValue(level).IsNone()) << k;

  // New entries are found at once; the retired ones wait.
  Recno_ValueGetter(user, TestNatural::Make(5)).ReplaceValue(Recno_Value::Code(50), 0, Level(3));
  EXPECT_EQ(Recno_ValueGetter(user, TestNatural::Make(5)).GetValue(level).GetCode(), 50u);
  EXPECT_EQ(level.Get(), 3);
  EXPECT_EQ(Recno_RetiredCount(), size_t(n));

  // A second large map queues behind the first; releases go oldest first
  // and on across both.
  fill();
  Recno_Retire();
  EXPECT_EQ(Recno_RetiredCount(), size_t(2 * n));
  EXPECT_EQ(value->LockCount(), 1u + 2 * n);
  EXPECT_EQ(Recno_ReleaseRetired(1000), 1000u);
  EXPECT_EQ(value->LockCount(), 1u + 2 * n - 1000);
  EXPECT_EQ(Recno_ReleaseRetired(n), size_t(n));
  EXPECT_EQ(Recno_RetiredCount(), size_t(n - 1000));
  EXPECT_EQ(Recno_ReleaseRetired(2 * n), size_t(n - 1000));
  EXPECT_EQ(Recno_RetiredCount(), 0u);
  EXPECT_EQ(Recno_ReleaseRetired(10), 0u);
  EXPECT_EQ(value->LockCount(), 1u);

  // A retired map and a live one: a reset lets go of both.
  fill();
  Recno_Retire();
  Recno_ValueGetter(user, small).ReplaceValue(Recno_Value::Object(value.ref), 0, Level(1));
  Recno::Reset();
  EXPECT_EQ(Recno_RetiredCount(), 0u);
  EXPECT_EQ(Recno_valuemaps, nullptr);
  EXPECT_EQ(value->LockCount(), 1u);
  EXPECT_EQ(small->LockCount(), 1u);
}

}  // namespace
