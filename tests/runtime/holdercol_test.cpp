// The holder-structure kinds over a variant holder that declares b (naturals)
// and then a (texts), so that a has code 1 and order 0; and the new-record
// column over a free holder, with the record-number text as its round trip.
#include <gtest/gtest.h>

#include "kindfix.h"
#include "objects/inherico.h"
#include "objects/newco.h"
#include "objects/privatco.h"
#include "objects/recnoco.h"
#include "objects/virtuaho.h"
#include "runtime/newco_e.h"
#include "util/setup.h"

namespace {

// The fixture's variant holder V inherits b from a constant holder and then a from a string
// holder. The inherit columns wrap a child record into V, and the private columns unwrap it back,
// each for one descendant.
class VariantColumnTest : public KindTest {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
    s = &Make<StringHolder>();
    v = &Make<VirtualHolder>("V");
    // The loader's order: each inherit column declares its descendant first.
    v->Inherit("b", Re<Holder>(*n));
    v->Inherit("a", Re<Holder>(*s));
    // Each column takes its code from DescendantCode after both Inherit calls. Because b was
    // declared first, a's code comes out as 1, which the next test asserts.
    inherita = &Own(new InheritColumn(Re<Holder>(*v), Re<Holder>(*s), v->DescendantCode("a"), "a"));
    inheritb = &Own(new InheritColumn(Re<Holder>(*v), Re<Holder>(*n), v->DescendantCode("b"), "b"));
    privatea = &Own(new PrivateColumn(Re<Holder>(*v), v->DescendantCode("a"), "pa"));
    privateb = &Own(new PrivateColumn(Re<Holder>(*v), v->DescendantCode("b"), "pb"));
  }
  Holder *n = nullptr, *s = nullptr;
  VirtualHolder* v = nullptr;
  InheritColumn *inherita = nullptr, *inheritb = nullptr;
  PrivateColumn *privatea = nullptr, *privateb = nullptr;
};

// Inherit a's code is 1, but the record it wraps from "x" reports descendant 0, holds "x" as its
// context, and comes at level 1. Inherit b's record from natural 4 reports 1. Type and holder swap
// between the inherit and the private column of one descendant.
TEST_F(VariantColumnTest, VirtualRecordsCarryTheOrderNotTheCode) {
  ASSERT_EQ(inherita->descendant, 1u);
  Recno_Level got = Rt(*inherita).Get(Str(*s, "x"));
  ASSERT_FALSE(got.first.IsNull());
  EXPECT_EQ(got.first->GetDescendant(), 0u);
  EXPECT_EQ(Bytes(got.first->GetContext()), "x");
  EXPECT_EQ(got.second.Get(), 1);
  EXPECT_EQ(Rt(*inheritb).Get(Nat(*n, 4)).first->GetDescendant(), 1u);
  EXPECT_EQ(&Rt(*inherita).TypeOf(), &H(*v));
  EXPECT_EQ(&Rt(*inherita).HolderOf(), &H(*s));
  EXPECT_EQ(&Rt(*privatea).TypeOf(), &H(*s));
  EXPECT_EQ(&Rt(*privatea).HolderOf(), &H(*v));
  EXPECT_TRUE(inherita->NotNull() && !privatea->NotNull());
  EXPECT_TRUE(inherita->Static() && privatea->Static() && privatea->Reversible() && inherita->Reversible());
}

// Private a unwraps inherit a's record to the very same object (its ref is equal), at level 1.
// Private b gets nothing from it, because the wrapped descendant is not its own.
TEST_F(VariantColumnTest, PrivateUndoesInheritForItsDescendantOnly) {
  ColumnRunTime& up = Rt(*inherita);
  ColumnRunTime& downa = Rt(*privatea);
  ColumnRunTime& downb = Rt(*privateb);
  Recno_Ref x = Str(*s, "x");
  Recno_Ref wrapped = up.GetStatic2(x, nullptr);
  Recno_Level back = downa.Get(wrapped);
  EXPECT_EQ(back.first.ref, x.ref);
  EXPECT_EQ(back.second.Get(), 1);
  EXPECT_TRUE(downb.Get(wrapped).first.IsNull());
  // A wrapped nothing gives nothing; no record at all gives nothing.
  EXPECT_TRUE(downa.Get(H(*v).CreateVirtual(0, Recno_Ref())).first.IsNull());
  EXPECT_TRUE(downa.Get(Recno_Ref()).first.IsNull());
  EXPECT_TRUE(up.Get(Recno_Ref()).first.IsNull());
  EXPECT_EQ(up.GetMaxCost().Value(), 0u);
}

// Reverse runs inherit backwards. Its own descendant gives back "x". A record of b reversed
// through a gives nothing with after set, while a record of a reversed through b gives nothing
// without it.
TEST_F(VariantColumnTest, InheritAndPrivateReverseEachOther) {
  ColumnRunTime& upa = Rt(*inherita);
  ColumnRunTime& upb = Rt(*inheritb);
  Recno_Ref x = Str(*s, "x");
  Recno_Ref ax = upa.GetStatic2(x, nullptr);
  Recno_Ref b4 = upb.GetStatic2(Nat(*n, 4), nullptr);
  struct Case {
    const char* name;
    ColumnRunTime* rt;
    Recno_Ref value;
    const char* found;
    bool after;
  } cases[] = {
      {"its own descendant", &upa, ax, "x", false},
      {"a descendant of a higher order lies after", &upa, b4, nullptr, true},
      {"a descendant of a lower order does not", &upb, ax, nullptr, false},
      {"no value", &upa, Recno_Ref(), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // after starts false in each case, so a case expecting true shows that Reverse set it.
    bool after = false;
    Recno_Ref found = c.rt->Reverse(c.value, after);
    if (c.found)
      EXPECT_EQ(Bytes(found), c.found);
    else
      EXPECT_TRUE(found.IsNull());
    EXPECT_EQ(after, c.after);
  }
  // Reversing the private column wraps "x" again, giving a record equal to ax with descendant 0.
  bool after = false;
  Recno_Ref wrapped = Rt(*privatea).Reverse(x, after);
  EXPECT_FALSE(after);
  EXPECT_EQ(wrapped->GetDescendant(), 0u);
  EXPECT_TRUE(wrapped->Equal(*ax));
}

// The fixture switches the byte-code version to 12 for each test. TearDown restores the saved
// value so later tests see the earlier setting.
class NewColumnTest : public KindTest {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(12);
    f = &Make<FreeHolder>("Customer");
    s = &Make<StringHolder>();
    on = &Make<ConstantHolder>();
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    KindTest::TearDown();
  }
  // Every free record here shares the GUID bytes A0 to AF, so only the local number tells two
  // records apart.
  Recno_Ref Free(Natural lid) {
    Guid_Full full;
    for (int i = 0; i < 16; i++) full.bytes[i] = (unsigned char)(0xA0 + i);
    return H(*f).CreateFree(Guid(full), lid);
  }
  Holder *f = nullptr, *s = nullptr, *on = nullptr;
  int32_t version = 0;
};

// The text column turns a free record into its record-number text, and the new column turns that
// text back into a record. Local numbers 1, 0x01020304 and 0xFFFFFFFF each come back with the same
// GUID at level 1.
TEST_F(NewColumnTest, TheRecordNumberTextFindsTheRecordAgain) {
  RecnoColumn& text = Own(new RecnoColumn(Re<Holder>(*s), Re<Holder>(*f), "text"));
  NewColumn& back = Own(new NewColumn(Re<Holder>(*f), Re<Column>(text), "back"));
  EXPECT_TRUE(back.Static() && back.AlmostStatic() && !back.NotNull());
  ColumnRunTime& rt = Rt(back);
  EXPECT_NE((dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-22>>*>(&rt)), nullptr);
  for (Natural lid : {1u, 0x01020304u, 0xFFFFFFFFu}) {
    Recno_Ref r = Free(lid);
    Recno_Level got = rt.Get(r);
    ASSERT_FALSE(got.first.IsNull());
    EXPECT_TRUE(got.first->Equal(*r));
    EXPECT_EQ(got.first->GetLid(), lid);
    EXPECT_TRUE(got.first->GetGuid().Equal(r->GetGuid()));
    EXPECT_EQ(got.second.Get(), 1);
  }
}

TEST_F(NewColumnTest, TextsAndLevelsOfTheOperand) {
  Script sc;
  std::string text;
  PlanColumn& column = Own(new PlanColumn("t", *on, *s, &sc));
  column.value = [&](const Recno_Ref&) { return Str(*s, text); };
  NewColumn& nc = Own(new NewColumn(Re<Holder>(*f), Re<Column>(column), "new"));
  ColumnRunTime& rt = Rt(nc);
  // Never cached itself, even at version 12 in the empty context.
  EXPECT_NE((dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<-22>>*>(&rt)), nullptr);
  // zerolid keeps good's 16 GUID bytes and replaces the local number with four zero bytes.
  std::string good = Bytes(H(*s).CreateString(Free(7)->GuidLidString()));
  std::string zerolid = good.substr(0, 16) + std::string(4, '\0');
  struct Case {
    const char* name;
    std::string text;
    bool nulls;
    int level;
    Natural lid;  // 0: no record
  } cases[] = {
      {"a record's text", good, false, 3, 7},
      {"a pending text", good, false, -2, 7},
      {"no text: null at the operand's level", "", true, -2, 0},
      {"the empty text", "", false, 1, 0},
      {"19 bytes", good.substr(0, 19), false, 1, 0},
      {"21 bytes", good + "x", false, 1, 0},
      {"local number 0", zerolid, false, 1, 0},
  };
  // A record's text passes the operand's level through (3 or pending -2) with local number 7. A
  // null operand gives no record at its own level. The empty text, a text one byte short or over,
  // and local number 0 give no record at level 1. GetStatic2 must agree on the local number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text = c.text;
    sc.nulls = c.nulls;
    sc.level = Level(c.level);
    Recno_Level got = rt.Get(Nat(*on, 1));
    EXPECT_EQ(got.second.Get(), c.level);
    EXPECT_EQ(got.first ? got.first->GetLid() : 0u, c.lid);
    Recno_Ref st = rt.GetStatic2(Nat(*on, 1), nullptr);
    EXPECT_EQ(st ? st->GetLid() : 0u, c.lid);
  }
}

// Reverse hands the operand the record's text, and passes on the operand's answer and its after
// flag. No record never reaches the operand, so the script counts one reverse. The script's cost 6
// becomes the column's maximum cost.
TEST_F(NewColumnTest, ReverseAsksTheOperandForTheRecordsText) {
  Script sc;
  sc.cost = Cost(6);
  PlanColumn& column = Own(new PlanColumn("t", *on, *s, &sc));
  std::string asked;
  column.reverse = [&](const Recno_Ref& value, bool& after) {
    asked = Bytes(value);
    after = true;
    return Nat(*on, 9);
  };
  NewColumn& nc = Own(new NewColumn(Re<Holder>(*f), Re<Column>(column), "new"));
  ColumnRunTime& rt = Rt(nc);
  bool after = false;
  Recno_Ref r = Free(0x01020304);
  EXPECT_EQ(rt.Reverse(r, after)->GetNatural(), 9u);
  EXPECT_TRUE(after);
  ASSERT_EQ(asked.size(), 20u);
  // The last four bytes are the local number 0x01020304, least significant byte first.
  EXPECT_EQ(asked.substr(16), std::string("\x04\x03\x02\x01", 4));
  // No record has no text to ask for.
  EXPECT_TRUE(rt.Reverse(Recno_Ref(), after).IsNull());
  EXPECT_EQ(sc.reverses, 1);
  EXPECT_EQ(rt.GetMaxCost().Value(), 6u);
  EXPECT_EQ(&rt.TypeOf(), &H(*f));
  EXPECT_EQ(&rt.HolderOf(), &H(*on));
}

}  // namespace
