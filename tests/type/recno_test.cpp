// Record numbers: hashing, the counted handle, the fatal accessors, the
// pooled form's layout and lifetime, cloning with shared sub-records, and
// carrying a record across a commit.
#include "type/recno.h"

#include <gtest/gtest.h>

#include "persist/readtok.h"
#include "support/pools.h"
#include "type/recnolock.h"
#include "type/testkinds.h"

namespace {

// Counts live test records at SetUp and demands the same count at TearDown, so each test must end
// every record it made exactly once.
class RecnoTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    alive = TestKinds::alive;
  }
  void TearDown() override {
    EXPECT_EQ(TestKinds::alive, alive) << "records leaked or freed twice";
    FrameTest::TearDown();
  }
  int alive = 0;
};

// Empty and null strings both hash to 0, a bool to 0 or 1 and a Natural to its own value. The
// multi-byte, pair and 64-bit rows pin down the mixing steps.
TEST_F(RecnoTest, Hashes) {
  // Expected values computed independently of the code (wrapping 64-bit arithmetic).
  struct Case {
    uint64_t got, want;
  } cases[] = {
      {Recno_Hash(String("")), 0},
      {Recno_Hash(String()), 0},
      {Recno_Hash(String("\xC8")), uint64_t(-56)},  // byte 200 taken as signed
      {Recno_Hash(String("ab")), 12805},
      {Recno_Hash(String("\xC3\xA9")), 18446744073709543538ull},
      {Recno_Hash(true), 1},
      {Recno_Hash(false), 0},
      {Recno_Hash(Natural(4000000000u)), 4000000000u},
      {Recno_Hash(uint64_t(1), uint64_t(2)), 2654435834ull},
      {Recno_Hash(uint64_t(0), uint64_t(0)), 2654435769ull},
      {Recno_Hash(int64_t(-1)), 279739664008ull},
      {Recno_Hash(int64_t(0x0123456789abcdefLL)), 153093333940ull},
  };
  // The index in the failure message names the row that failed.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

// TestKinds::hashed counts real hash computations. The first Hash on seven computes and caches 7,
// and the second reads the cache, so there is one computation in all.
TEST_F(RecnoTest, HashIsCachedUnlessZero) {
  Recno_Ref seven = TestNatural::Make(7);
  int before = TestKinds::hashed;
  EXPECT_EQ(seven.Hash(), 7u);
  EXPECT_EQ(seven.Hash(), 7u);
  EXPECT_EQ(TestKinds::hashed - before, 1);
  // A value whose hash is 0 cannot be cached and is computed each time.
  Recno_Ref zero = Recno_Ref(new TestNatural(0));
  before = TestKinds::hashed;
  zero.Hash();
  zero.Hash();
  EXPECT_EQ(TestKinds::hashed - before, 2);
  // A null handle hashes to 0 without a record to ask.
  EXPECT_EQ(Recno_Ref().Hash(), 0u);
}

TEST_F(RecnoTest, HandleCountsReferences) {
  Recno_Ref a = TestNatural::Make(1);
  EXPECT_EQ(a->LockCount(), 1u);
  {
    Recno_Ref b = a;
    EXPECT_EQ(a->LockCount(), 2u);
    b = b;  // assigning a handle to itself
    // Self-assignment must leave the count at 2.
    EXPECT_EQ(a->LockCount(), 2u);
    Recno_Ref c = a;
    b = c;  // the same record through another handle
    // Handles a, b and c each hold one count, and giving b the record it already had changed
    // nothing.
    EXPECT_EQ(a->LockCount(), 3u);
  }
  // b and c gave up their counts when they left scope.
  EXPECT_EQ(a->LockCount(), 1u);
  int before = TestKinds::alive;
  // Clearing the last handle ends the record, which lowers the live count by one.
  a.Clear();
  EXPECT_EQ(TestKinds::alive, before - 1);
}

// The new reference must be taken before the old one is released. The pair holds the only other
// count on its head, so ending the pair first would end the head before r could hold it.
TEST_F(RecnoTest, AssignmentKeepsARecordReachedOnlyThroughTheOldOne) {
  Recno_Ref r = TestPair::Make(TestNatural::Make(5), TestNatural::Make(6));
  r = static_cast<TestPair*>(r.ref)->head;  // the pair dies, its head lives on in r
  ASSERT_FALSE(r.IsNull());
  EXPECT_EQ(r->GetNatural(), 5u);
  // Only r holds the head now that the pair is gone.
  EXPECT_EQ(r->LockCount(), 1u);
}

// Equal compares values, so two separately made 3s are equal. FullCompareNN orders a null handle
// before any record and treats two nulls as equal.
TEST_F(RecnoTest, EqualityAndOrderWithNull) {
  Recno_Ref null1, null2, three = TestNatural::Make(3), otherthree = TestNatural::Make(3),
                          four = TestNatural::Make(4);
  struct Case {
    const Recno_Ref &a, &b;
    bool equal;
    int order;
  } cases[] = {
      {null1, null2, true, 0},  {null1, three, false, -1},     {three, null1, false, 1},
      {three, three, true, 0},  {three, otherthree, true, 0},  {three, four, false, -1},
      {four, three, false, 1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    EXPECT_EQ(cases[i].a.Equal(cases[i].b), cases[i].equal) << i;
    EXPECT_EQ(cases[i].a.FullCompareNN(cases[i].b), cases[i].order) << i;
  }
}

// The OrZero, OrFalse and OrEmpty getters give their default for a null handle, and the empty
// String they give is a real, non-null one.
TEST_F(RecnoTest, ValueOrDefault) {
  Recno_Ref null, nine = TestNatural::Make(9);
  Recno_Ref pair = TestPair::Make(nine, nine);
  EXPECT_EQ(null.GetNaturalOrZero(), 0u);
  EXPECT_EQ(nine.GetNaturalOrZero(), 9u);
  EXPECT_EQ(pair.GetNaturalOrZero(), 0u);  // another kind gives 0, never a fatal report
  EXPECT_FALSE(null.GetBoolOrFalse());
  String empty = null.GetStringOrEmpty();
  EXPECT_FALSE(empty.IsNull());
  EXPECT_TRUE(empty.IsEmpty());
}

// Each accessor aborts with its own error text when the record's kind lacks that value.
// EXPECT_EXIT runs each call in a child process, so the abort does not end the test run.
TEST_F(RecnoTest, AccessorsOfKindsWithoutTheValueAreFatal) {
  Recno_Ref n = TestNatural::Make(1);
  EXPECT_EXIT(n->GetBool(), testing::KilledBySignal(SIGABRT), "Error #7re41");
  EXPECT_EXIT(n->GetString(), testing::KilledBySignal(SIGABRT), "Error #7re44");
  EXPECT_EXIT(n->GetGuid(), testing::KilledBySignal(SIGABRT), "Error #7re46");
  EXPECT_EXIT(n->GetHead(), testing::KilledBySignal(SIGABRT), "Error #7re50");
}

// A null handle has size 0, and ReconstructAt returns the area it was given and leaves the handle
// null.
TEST_F(RecnoTest, ReconstructAtMovesTheHandleToTheCopy) {
  Recno_Ref null;
  EXPECT_EQ(null.MemSize(), 0u);
  char area[64];
  EXPECT_EQ(null.ReconstructAt(area), area);
  EXPECT_TRUE(null.IsNull());

  Recno_Ref original = TestNatural::Make(12);
  Recno_Ref handle = original;
  // The copy must fit the space it is rebuilt in.
  ASSERT_LE(handle.MemSize(), sizeof area);
  alignas(16) char block[sizeof(TestNatural)];
  // ReconstructAt builds the copy at block and returns the first byte after it.
  char* end = handle.ReconstructAt(block);
  EXPECT_EQ(end, block + handle.MemSize());
  EXPECT_EQ(static_cast<void*>(handle.ref), static_cast<void*>(block));
  EXPECT_EQ(handle->GetNatural(), 12u);
  EXPECT_EQ(original->LockCount(), 1u);  // the handle let go of the original
  // The copy's memory belongs to its owner; only its object is ended here.
  Recno* copy = handle.ref;
  // The copy lives in stack memory, so the handle is emptied before the object is ended and does
  // not release the copy when it goes out of scope.
  handle.ref = nullptr;
  copy->~Recno();
}

// Pooled blocks are taken one after the other from a bump pool, so the
// distance between two blocks is the first one's size (rounded to 8).
TEST_F(RecnoTest, PooledBlockSizes) {
  // Blocks come from one bump pool and are not freed one by one; Reset at the end returns them
  // all.
  FastMemory_Pool pool;
  // A leaf for the kinds that point at another block.
  Recno_Pooled leaf = Recno_Pooled::CreateNatural(pool, 1, 0);
  // A string block grows with its length rounded up to 8: the 0-byte and 8-byte strings differ by
  // 8, and the 9-byte string needs another 8.
  struct Case {
    const char* kind;
    std::function<Recno_Pooled()> make;
    size_t size;
  } cases[] = {
      {"global", [&] { return Recno_Pooled::CreateGlobal(pool, 0); }, 16},
      {"bool", [&] { return Recno_Pooled::CreateBool(pool, true, 0); }, 24},
      {"natural", [&] { return Recno_Pooled::CreateNatural(pool, 5, 0); }, 24},
      {"number", [&] { return Recno_Pooled::CreateNumber(pool, Number(3), 0); }, 24},
      {"free", [&] { return Recno_Pooled::CreateFree(pool, Guid::FromHandle(2), 7, 0); }, 24},
      {"string 0", [&] { return Recno_Pooled::CreateString(pool, "", 0, 0); }, 24},
      {"string 8", [&] { return Recno_Pooled::CreateString(pool, "abcdefgh", 8, 0); }, 32},
      {"string 9", [&] { return Recno_Pooled::CreateString(pool, "abcdefghi", 9, 0); }, 40},
      {"build", [&] { return Recno_Pooled::CreateBuild(pool, leaf, leaf, 0); }, 32},
      {"virtual", [&] { return Recno_Pooled::CreateVirtual(pool, 3, leaf, 0); }, 32},
  };
  for (const Case& c : cases) {
    Recno_Pooled a = c.make();
    // The global block made right after a shows where a ended.
    Recno_Pooled b = Recno_Pooled::CreateGlobal(pool, 0);
    EXPECT_EQ(size_t(reinterpret_cast<char*>(b.content) - reinterpret_cast<char*>(a.content)), c.size) << c.kind;
    // Every new pooled value starts with one count.
    EXPECT_EQ(a.Count(), 1u) << c.kind;
  }
  pool.Reset();
}

// Each pooled kind hands back what it was made with. The string keeps its inner zero because its
// size is given, build and virtual records point at the very blocks passed in, and Hash returns
// the hash given at creation.
TEST_F(RecnoTest, PooledPayloadsReadBack) {
  FastMemory_Pool pool;
  Recno_Pooled t = Recno_Pooled::CreateBool(pool, true, 11);
  Recno_Pooled n = Recno_Pooled::CreateNatural(pool, 4294967295u, 12);
  Recno_Pooled x = Recno_Pooled::CreateNumber(pool, Number(-999999999999999999LL, true), 13);
  Recno_Pooled f = Recno_Pooled::CreateFree(pool, Guid::FromHandle(77), 88, 14);
  Recno_Pooled s = Recno_Pooled::CreateString(pool, "a\0b", 3, 15);
  Recno_Pooled p = Recno_Pooled::CreateBuild(pool, n, f, 16);
  Recno_Pooled v = Recno_Pooled::CreateVirtual(pool, 123, s, 17);
  EXPECT_TRUE(t.GetBool());
  EXPECT_EQ(n.GetNatural(), 4294967295u);
  EXPECT_EQ(x.GetNumber().Raw(), -999999999999999999LL);
  EXPECT_EQ(f.GetGuid().compressed, 77u);
  EXPECT_EQ(f.GetLid(), 88u);
  EXPECT_EQ(s.GetStringSize(), 3u);
  EXPECT_EQ(std::string(s.GetStringContent(), 3), std::string("a\0b", 3));
  EXPECT_EQ(p.GetHead().content, n.content);
  EXPECT_EQ(p.GetTail().content, f.content);
  EXPECT_EQ(v.GetDescendant(), 123u);
  EXPECT_EQ(v.GetContext().content, s.content);
  EXPECT_EQ(v.Hash(), 17u);
  pool.Reset();
}

TEST_F(RecnoTest, PooledEqualityTestsTheHashFirst) {
  FastMemory_Pool pool;
  Recno_Ref five = TestNatural::Make(5);
  struct Case {
    Natural value;
    uint64_t hash;
    bool equal;
  } cases[] = {
      {5, 5, true},   // same hash, same value
      {5, 0, true},   // no hash: the values decide
      {6, 0, false},  // no hash, another value
      {5, 99, false}, // a differing hash settles it without looking at the value
  };
  for (const Case& c : cases) {
    // The last argument is the hash stored in the block, and five's own hash is 5, since a Natural
    // hashes to itself.
    Recno_Pooled p = Recno_Pooled::CreateNatural(pool, c.value, c.hash);
    EXPECT_EQ(p.Equal(five), c.equal) << c.value << " " << c.hash;
  }
  pool.Reset();
}

// Pooling the pair through pairs copies it, and through the head and tail holders its two
// naturals, so three blocks are taken.
TEST_F(RecnoTest, PooledValuesDieWithTheirLastReference) {
  FastMemory_Pool pool;
  TestHolder naturals;
  TestHolder pairs;
  pairs.headholder = pairs.tailholder = &naturals;
  Recno_Ref record = TestPair::Make(TestNatural::Make(1), TestNatural::Make(2));
  Recno_Pooled p = pairs.Pool(pool, record);
  EXPECT_EQ(pool.Allocated(), 3u);
  // A second count, so the first Destroy only lowers it and frees nothing.
  p.Duplicate();
  p.Destroy(pool, pairs);
  EXPECT_EQ(pairs.deallocated, 0);
  EXPECT_EQ(pool.Allocated(), 3u);
  // The last Destroy frees the pair and, through naturals, both of its sub-records.
  p.Destroy(pool, pairs);
  EXPECT_EQ(pairs.deallocated, 1);
  EXPECT_EQ(naturals.deallocated, 2);
  EXPECT_EQ(pool.Allocated(), 0u);  // every block went back with its own size
}

// The pair uses the leaf as both head and tail, so the leaf gets a second count to match its two
// references.
TEST_F(RecnoTest, UnpooledClonesShareWhatTheSourceShared) {
  FastMemory_Pool pool;
  TestHolder naturals;
  TestHolder pairs;
  pairs.headholder = pairs.tailholder = &naturals;
  Recno_Pooled leaf = Recno_Pooled::CreateNatural(pool, 8, 0);
  leaf.Duplicate();
  Recno_Pooled pair = Recno_Pooled::CreateBuild(pool, leaf, leaf, 0);

  Recno_CloneContext context;
  // A null pooled value clones to a null record.
  EXPECT_TRUE(Recno_Pooled().UnpooledClone(pairs, context).IsNull());
  Recno_Ref clone = pair.UnpooledClone(pairs, context);
  auto* copy = static_cast<TestPair*>(clone.ref);
  EXPECT_EQ(copy->head.ref, copy->tail.ref);  // the shared leaf was cloned once
  EXPECT_EQ(copy->head->GetNatural(), 8u);
  // naturals.unpooled and pairs.unpooled count the clones each holder made: one leaf and, below,
  // one pair.
  EXPECT_EQ(naturals.unpooled, 1);
  // The context remembers what it cloned, so cloning the pair again returns the first clone and
  // makes no new one.
  Recno_Ref again = pair.UnpooledClone(pairs, context);
  EXPECT_EQ(again.ref, clone.ref);
  EXPECT_EQ(pairs.unpooled, 1);
  context.cloned.clear();
  pool.Reset();
}

// GetOrClone copies a tree of plain records once per distinct record. The leaf reached twice is
// copied once, and both places in the copy point at that one new leaf. The copy is equal to the
// source but shares neither its top nor its leaf.
TEST_F(RecnoTest, CloneContextClonesSharedRecordsOnce) {
  Recno_Ref leaf = TestNatural::Make(4);
  Recno_Ref source = TestPair::Make(leaf, TestPair::Make(leaf, TestNatural::Make(9)));
  Recno_CloneContext context;
  Recno_Ref copy = context.GetOrClone(source);
  ASSERT_NE(copy.ref, source.ref);
  EXPECT_TRUE(copy.Equal(source));
  auto* top = static_cast<TestPair*>(copy.ref);
  auto* inner = static_cast<TestPair*>(top->tail.ref);
  EXPECT_EQ(top->head.ref, inner->head.ref);
  EXPECT_NE(top->head.ref, leaf.ref);
  // Asking again returns the same copy, and a null record clones to null.
  EXPECT_EQ(context.GetOrClone(source).ref, copy.ref);
  EXPECT_TRUE(context.GetOrClone(Recno_Ref()).IsNull());
  context.cloned.clear();
}

// Save turns the held record into its disk form and drops the handle. Restore reads it back
// through the given holder, here pairs with naturals for head and tail, and empties the saved
// bytes.
TEST_F(RecnoTest, LockerRebuildsTheRecordFromItsDiskForm) {
  TestHolder naturals;
  TestHolder pairs;
  pairs.headholder = pairs.tailholder = &naturals;
  Recno_Locker locker(TestPair::Make(TestNatural::Make(31), TestNatural::Make(32)));
  locker.Save();
  EXPECT_TRUE(locker.recno.IsNull());
  EXPECT_TRUE(locker.issaved);
  locker.Restore(pairs);
  ASSERT_FALSE(locker.recno.IsNull());
  EXPECT_TRUE(locker.recno.Equal(TestPair::Make(TestNatural::Make(31), TestNatural::Make(32))));
  EXPECT_FALSE(locker.issaved);
  EXPECT_TRUE(locker.saved.empty());

  // A locker with no record saves only that it was null, and Restore then gives null whatever
  // holder it is passed.
  Recno_Locker none;
  none.Save();
  EXPECT_TRUE(none.savednull);
  none.Restore(naturals);
  EXPECT_TRUE(none.recno.IsNull());
}

// Saving twice and restoring without a save each abort with their own error text.
TEST_F(RecnoTest, LockerMisuseIsFatal) {
  TestHolder naturals;
  Recno_Locker twice(TestNatural::Make(1));
  twice.Save();
  EXPECT_EXIT(twice.Save(), testing::KilledBySignal(SIGABRT), "Error #7re310");
  Recno_Locker never(TestNatural::Make(1));
  EXPECT_EXIT(never.Restore(naturals), testing::KilledBySignal(SIGABRT), "Error #7re320");
  twice.Restore(naturals);
}

// A not-null record writes a natural in 4 bytes, an or-null record one byte more, and a null
// or-null record that one byte alone: 4 + 5 + 1 = 10.
TEST_F(RecnoTest, StoreRecordsReadTheirHolderAndHoldNullOnFailure) {
  TestHolder naturals;
  typedef Record_RecnoNotNullOf<TestHolder> NotNull;
  typedef Record_RecnoOrNullOf<TestHolder> OrNull;
  WriteToken out;
  NotNull(TestNatural::Make(40)).Write(out);
  OrNull(TestNatural::Make(41)).Write(out);
  OrNull().Write(out);
  EXPECT_EQ(out.Length(), 4 + 5 + 1);
  EXPECT_EQ(OrNull(TestNatural::Make(41)).DiskSize(), 5u);
  EXPECT_EQ(OrNull().DiskSize(), 1u);

  // Reading back through the naturals holder rebuilds each record, and the three reads use up the
  // stream exactly.
  ReadToken in(out.GetData().dptr, out.Length());
  NotNull a(in, &naturals);
  OrNull b(in, &naturals);
  OrNull c(in, &naturals);
  EXPECT_EQ(a.GetRef()->GetNatural(), 40u);
  EXPECT_EQ(b.GetRef()->GetNatural(), 41u);
  EXPECT_TRUE(c.GetRef().IsNull());
  EXPECT_TRUE(in.Exhausted());

  // Two bytes cannot hold a natural: the stream fails and the record is null.
  ReadToken shorter("\1\0", 2);
  NotNull d(shorter, &naturals);
  EXPECT_TRUE(d.GetRef().IsNull());
  EXPECT_FALSE(shorter.IsOk());
  // SetOk clears the failure flag the short read left on the stream.
  shorter.SetOk();
}

}  // namespace
