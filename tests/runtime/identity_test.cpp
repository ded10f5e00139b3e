// The identity kinds: self, null, record-number text and singleton columns,
// and the random column that has no run-time.
#include <gtest/gtest.h>

#include "kindfix.h"
#include "objects/nulcolum.h"
#include "objects/randomco.h"
#include "objects/recnoco.h"
#include "objects/selcolum.h"
#include "objects/singleco.h"

namespace {

class IdentityTest : public KindTest {};

// Get returns the given record object itself at level 1, and nothing for no record. Reverse gives
// the value back without after. Type and holder are both n.
TEST_F(IdentityTest, SelfColumnGivesTheRecordAndReversesToTheValue) {
  ConstantHolder& n = Make<ConstantHolder>();
  SelfColumn& self = Own(new SelfColumn(Re<Holder>(n), "self"));
  EXPECT_TRUE(self.NotNull() && self.Static() && self.Unique() && self.Sorted() && self.Reversible() &&
              self.IsSelf());
  EXPECT_EQ(self.TypeOf().Get(), &n);
  ColumnRunTime& rt = Rt(self);
  Recno_Ref seven = Nat(n, 7);
  Recno_Level got = rt.Get(seven);
  EXPECT_EQ(got.first.ref, seven.ref);
  EXPECT_EQ(got.second.Get(), 1);
  EXPECT_TRUE(rt.Get(Recno_Ref()).first.IsNull());
  bool after = false;
  EXPECT_EQ(rt.Reverse(seven, after).ref, seven.ref);
  EXPECT_FALSE(after);
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  EXPECT_EQ(&rt.TypeOf(), &H(n));
  EXPECT_EQ(&rt.HolderOf(), &H(n));
}

// The column gives nothing at level 1 for a real record and for no record alike. Reversing any
// value gives nothing, with after set.
TEST_F(IdentityTest, NullColumnIsNullAtLevelOneAndReversesToNothingAfter) {
  StringHolder& s = Make<StringHolder>();
  NumberHolder& x = Make<NumberHolder>();
  NullColumn& null = Own(new NullColumn(Re<Holder>(s), Re<Holder>(x), "null"));
  EXPECT_TRUE(null.Static() && null.Unique() && null.Sorted() && null.Reversible() && null.IsNull());
  EXPECT_FALSE(null.NotNull());
  ColumnRunTime& rt = Rt(null);
  for (const Recno_Ref& r : {Str(s, "a"), Recno_Ref()}) {
    EXPECT_TRUE(rt.GetStatic2(r, nullptr).IsNull());
    Recno_Level got = rt.Get(r);
    EXPECT_TRUE(got.first.IsNull());
    EXPECT_EQ(got.second.Get(), 1);
  }
  bool after = false;
  EXPECT_TRUE(rt.Reverse(Num(x, 2), after).IsNull());
  EXPECT_TRUE(after);
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  EXPECT_EQ(&rt.TypeOf(), &H(x));
  EXPECT_EQ(&rt.HolderOf(), &H(s));
}

// The column objects are deleted before their run-times are used. The run-times still report the
// holders and still evaluate.
TEST_F(IdentityTest, RunTimesOutliveTheirObjects) {
  // Evaluators keep run-times, never the kind or holder objects.
  StringHolder& s = Make<StringHolder>();
  ConstantHolder& n = Make<ConstantHolder>();
  auto* null = new NullColumn(Re<Holder>(s), Re<Holder>(n), "null");
  auto* self = new SelfColumn(Re<Holder>(n), "self");
  ColumnRunTime& nullrt = Rt(*null);
  ColumnRunTime& selfrt = Rt(*self);
  delete null;
  delete self;
  EXPECT_EQ(&nullrt.TypeOf(), &H(n));
  EXPECT_EQ(&selfrt.HolderOf(), &H(n));
  EXPECT_TRUE(nullrt.Get(Str(s, "x")).first.IsNull());
}

// The text is the 16 GUID bytes 01 to 10 followed by 0x01020304 as 04 03 02 01, 20 bytes in all.
// The text can be looked up again, though the column itself is not reversible.
TEST_F(IdentityTest, RecnoColumnWritesTheUuidThenTheLocalNumberLeastSignificantFirst) {
  FreeHolder& f = Make<FreeHolder>("Customer");
  StringHolder& s = Make<StringHolder>();
  RecnoColumn& recno = Own(new RecnoColumn(Re<Holder>(s), Re<Holder>(f), "recno"));
  EXPECT_TRUE(recno.NotNull() && recno.Static() && recno.Unique() && recno.Sorted());
  EXPECT_FALSE(recno.Reversible());
  ColumnRunTime& rt = Rt(recno);
  Guid_Full full;
  for (int i = 0; i < 16; i++) full.bytes[i] = (unsigned char)(i + 1);
  Recno_Ref customer = H(f).CreateFree(Guid(full), 0x01020304);
  Recno_Level got = rt.Get(customer);
  ASSERT_FALSE(got.first.IsNull());
  EXPECT_EQ(got.second.Get(), 1);
  // Python: (bytes(range(1, 17)) + struct.pack('<I', 0x01020304)).hex()
  std::string text = Bytes(got.first);
  std::string hex;
  char pair[3];
  // Each byte becomes two lower-case hex digits, so 20 bytes give 40 digits.
  for (unsigned char c : text) {
    snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  EXPECT_EQ(hex, "0102030405060708090a0b0c0d0e0f1004030201");
  // The text names the record again.
  EXPECT_TRUE(H(f).LookupRecno(got.first->GetString()).Equal(customer));
  // No record: no value.
  EXPECT_TRUE(rt.Get(Recno_Ref()).first.IsNull());
  EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
}

// Every record, and no record too, maps to the one global record at level 1. Only over the global
// holder itself is the column unique, sorted and reversible.
TEST_F(IdentityTest, SingletonColumnGivesTheGlobalRecordForEveryRecord) {
  GlobalHolder& g = Make<GlobalHolder>();
  ConstantHolder& n = Make<ConstantHolder>();
  SingletonColumn& single = Own(new SingletonColumn(Re<Holder>(n), Re<Holder>(g), "single"));
  EXPECT_TRUE(single.NotNull() && single.Static());
  EXPECT_FALSE(single.Unique() || single.Sorted() || single.Reversible());
  ColumnRunTime& rt = Rt(single);
  Recno_Ref global = H(g).CreateGlobal();
  for (const Recno_Ref& r : {Nat(n, 1), Nat(n, 2), Recno_Ref()}) {
    Recno_Level got = rt.Get(r);
    EXPECT_TRUE(got.first.Equal(global));
    EXPECT_EQ(got.second.Get(), 1);
  }
  // On a global holder it reverses to that holder's one record.
  SingletonColumn& onglobal = Own(new SingletonColumn(Re<Holder>(g), Re<Holder>(g), "single2"));
  EXPECT_TRUE(onglobal.Unique() && onglobal.Sorted() && onglobal.Reversible());
  bool after = false;
  EXPECT_TRUE(Rt(onglobal).Reverse(global, after).Equal(global));
  EXPECT_FALSE(after);
}

// Only the object's flags and its two holders are checked, since no run-time is asked for.
TEST_F(IdentityTest, RandomColumnIsStaticButHasNoRunTime) {
  ConstantHolder& n = Make<ConstantHolder>();
  NumberHolder& x = Make<NumberHolder>();
  RandomColumn& random = Own(new RandomColumn(Re<Holder>(n), Re<Holder>(x), "random"));
  EXPECT_TRUE(random.Static());
  EXPECT_FALSE(random.NotNull());
  EXPECT_EQ(random.TypeOf().Get(), &x);
  EXPECT_EQ(random.HolderOf().Get(), &n);
}

}  // namespace
