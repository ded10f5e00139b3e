// The global, boolean, natural and number holders: records (order, disk
// form, prefix coding), text forms, export and import, changes and the wire
// forms, byte for byte.
#include <gtest/gtest.h>

#include "holderfix.h"

namespace {

using namespace holdertest;

// Uses the holders and helpers of HolderTest unchanged.
class ScalarHolderTest : public HolderTest {};

// False orders before true, so false is the lowest record and true the highest. The disk form is
// one byte per record, read back in the order written.
TEST_F(ScalarHolderTest, BooleansAreStoredAsOneForTrueAndTwoForFalse) {
  Recno_Ref t = Bool(true), f = Bool(false);
  EXPECT_TRUE(t->GetBool());
  EXPECT_FALSE(f->GetBool());
  EXPECT_EQ(Recno_Generic<BoolHolder_Value>::Get(t).value, 1u);
  EXPECT_EQ(Recno_Generic<BoolHolder_Value>::Get(f).value, 2u);
  EXPECT_EQ(Text(t->ToString()), "true");
  EXPECT_EQ(Text(f->ToString()), "false");
  EXPECT_LT(f->FullCompare(*t), 0);
  EXPECT_GT(t->FullCompare(*f), 0);
  EXPECT_EQ(boolean.LowestRecno()->FullCompare(*f), 0);
  EXPECT_EQ(boolean.HighestRecno()->FullCompare(*t), 0);
  Bytes disk;
  f->Write(disk);
  t->Write(disk);
  EXPECT_EQ(disk.Hex(), "00 01");
  EXPECT_FALSE(boolean.ReadRecno(disk)->GetBool());
  EXPECT_TRUE(boolean.ReadRecno(disk)->GetBool());
}

// Zero is the null record, both as a value and as an all-zero disk word. The range runs from 1 to
// 4294967295, and the disk form takes four bytes.
TEST_F(ScalarHolderTest, NaturalsOrderNumericallyAndZeroIsNoRecord) {
  EXPECT_TRUE(Nat(0).IsNull());
  EXPECT_GT(Nat(4294967295u)->FullCompare(*Nat(1)), 0);
  EXPECT_EQ(Text(Nat(42)->ToString()), "42");
  EXPECT_EQ(natural.LowestRecno()->GetNatural(), 1u);
  EXPECT_EQ(natural.HighestRecno()->GetNatural(), 4294967295u);
  Bytes disk(FromHex("00 00 00 00"));
  EXPECT_TRUE(natural.ReadRecno(disk).IsNull());
  EXPECT_EQ(Nat(7)->DiskSize0(), 4u);
  EXPECT_EQ(Nat(7)->Hash(), Nat(7)->Hash());
}

// Two globals are distinct objects yet equal. They write no bytes, reading from empty bytes still
// gives a record with the stream ok, their diff is COPY, and a prefix write leaves the position
// untouched.
TEST_F(ScalarHolderTest, GlobalRecordsAreAllEqualAndTakeNoBytes) {
  Recno_Ref a = global.CreateGlobal(), b = global.CreateGlobal();
  EXPECT_NE(a.ref, b.ref);
  EXPECT_TRUE(a->Equal(*b));
  EXPECT_EQ(a->FullCompare(*b), 0);
  Bytes disk;
  a->Write(disk);
  EXPECT_TRUE(disk.bytes.empty());
  EXPECT_FALSE(global.ReadRecno(disk).IsNull());
  EXPECT_TRUE(disk.ok);
  Change c;
  global.Diff(a, b, c);
  EXPECT_EQ(c.GetType(), Change::COPY);
  unsigned position = 3;
  EXPECT_EQ(a->DiffPos(*b), 0u);
  a->WriteFrom(position, disk);
  EXPECT_EQ(position, 3u);
  EXPECT_TRUE(global.ReadRecnoFrom(position, Recno_Ref(), disk).IsNull());
  EXPECT_EQ(Exported(global, a), "");
}

TEST_F(ScalarHolderTest, OneComponentPrefixCoding) {
  Recno_Ref a = Nat(5), b = Nat(5), c = Nat(6);
  // A scalar has one component: DiffPos is 1 when the records are equal and 0 when they differ.
  EXPECT_EQ(a->DiffPos(*b), 1u);
  EXPECT_EQ(a->DiffPos(*c), 0u);
  EXPECT_EQ(Bool(true)->DiffPos(*Bool(true)), 1u);
  EXPECT_EQ(Num(1.5)->DiffPos(*Num(1.5)), 1u);
  EXPECT_EQ(Num(1.5)->DiffPos(*Num(1.500001)), 0u);
  Bytes out;
  unsigned position = 1;
  // Position 1 means the one component is already shared, so nothing is written and the position
  // drops to 0.
  a->WriteFrom(position, out);
  EXPECT_EQ(position, 0u);
  EXPECT_TRUE(out.bytes.empty());
  position = 1;
  EXPECT_EQ(Bool(true)->DiskSize0From(position), 0u);
  EXPECT_EQ(position, 0u);
  // A null previous record gives no record and still counts its component.
  position = 1;
  EXPECT_TRUE(natural.ReadRecnoFrom(position, Recno_Ref(), out).IsNull());
  EXPECT_EQ(position, 0u);
  position = 1;
  // With the component shared, the previous record's value is given back.
  EXPECT_EQ(natural.ReadRecnoFrom(position, a, out)->GetNatural(), 5u);
}

// Every scalar kind aborts on HeadCompare, each with its own message.
TEST_F(ScalarHolderTest, HeadCompareOfScalarsIsFatal) {
  Recno_Ref a = Nat(1), b = Nat(2);
  EXPECT_DEATH(a->HeadCompare(*b), "Error #7co24");
  EXPECT_DEATH(Bool(true)->HeadCompare(*Bool(false)), "Error #7bo27");
  EXPECT_DEATH(Num(1)->HeadCompare(*Num(2)), "Error #7nu41");
  Recno_Ref g = global.CreateGlobal();
  EXPECT_DEATH(g->HeadCompare(*g), "Error #7gl24");
}

// Parsing advances the pointer past what it consumed, so "falsey" reads false and leaves "y".
// Numbers are held raw at a million per unit: 2.5 gives 2500000. A global consumes nothing.
TEST_F(ScalarHolderTest, TextForms) {
  const char* text = "true)";
  EXPECT_TRUE(boolean.ReadFromCString(text)->GetBool());
  EXPECT_STREQ(text, ")");
  text = "falsey";
  EXPECT_FALSE(boolean.ReadFromCString(text)->GetBool());
  EXPECT_STREQ(text, "y");
  text = "42x";
  EXPECT_EQ(natural.ReadFromCString(text)->GetNatural(), 42u);
  EXPECT_STREQ(text, "x");
  text = "2.5)";
  EXPECT_EQ(number.ReadFromCString(text)->GetNumber().Raw(), 2500000);
  EXPECT_STREQ(text, ")");
  text = "-0.5";
  EXPECT_EQ(number.ReadFromCString(text)->GetNumber().Raw(), -500000);
  text = "abc";
  EXPECT_FALSE(global.ReadFromCString(text).IsNull());
  EXPECT_STREQ(text, "abc");
}

// Parsing is case sensitive, and the natural parser aborts with different messages for "0" and for
// a non-digit.
TEST_F(ScalarHolderTest, TextFormsThatDoNotParseAreFatal) {
  const char* text = "True";
  EXPECT_DEATH(boolean.ReadFromCString(text), "Error #7bo31");
  text = "0";
  EXPECT_DEATH(natural.ReadFromCString(text), "Error #7co31");
  text = "x";
  EXPECT_DEATH(natural.ReadFromCString(text), "Error #7co29");
  text = "a";
  EXPECT_DEATH(number.ReadFromCString(text), "Error #7nu69");
}

// An unknown boolean word imports as null without flagging an error, while a natural 0 or a
// non-numeric number flags one. A global consumes nothing and leaves the line at its end.
TEST_F(ScalarHolderTest, ExportAndImport) {
  EXPECT_EQ(Exported(boolean, Bool(true)), "Y");
  EXPECT_EQ(Exported(natural, Nat(12)), "12");
  EXPECT_EQ(Exported(number, Num(2.5)), "2.5");
  {
    ImportText line("; Y");
    EXPECT_TRUE(boolean.ImportRecno(line.Line())->GetBool());
  }
  {
    ImportText line("; maybe");
    EXPECT_TRUE(boolean.ImportRecno(line.Line()).IsNull());
    EXPECT_FALSE(line.Line().ErrorOccurred());
  }
  {
    ImportText line("; 0");
    EXPECT_TRUE(natural.ImportRecno(line.Line()).IsNull());
    EXPECT_TRUE(line.Line().ErrorOccurred());
  }
  {
    ImportText line("; 17");
    EXPECT_EQ(natural.ImportRecno(line.Line())->GetNatural(), 17u);
    EXPECT_FALSE(line.Line().ErrorOccurred());
  }
  {
    ImportText line("; 2.5");
    EXPECT_EQ(number.ImportRecno(line.Line())->GetNumber().Raw(), 2500000);
  }
  {
    ImportText line("; two");
    EXPECT_TRUE(number.ImportRecno(line.Line()).IsNull());
    EXPECT_TRUE(line.Line().ErrorOccurred());
  }
  {
    ImportText line("");
    EXPECT_FALSE(global.ImportRecno(line.Line()).IsNull());
    EXPECT_TRUE(line.Line().LineEnd());
  }
}

// The number built here diffs as COPY against Num(1), so the two compare equal. Applying a
// replacement by null nulls the value, and COPY leaves it as it was.
TEST_F(ScalarHolderTest, WholeValueChanges) {
  Change c;
  boolean.Diff(Bool(true), Bool(false), c);
  EXPECT_EQ(c.GetType(), Change::REPLACE);
  EXPECT_FALSE(c.GetValue()->GetBool());
  number.Diff(Num(1), number.CreateNumber(Number(1000000, true)), c);
  EXPECT_EQ(c.GetType(), Change::COPY);
  number.Diff(Num(1), Num(2), c);
  EXPECT_EQ(Text(number.ChangeToString(c)), "REPLACE:2");
  EXPECT_EQ(Text(number.ChangeToString(Change())), "COPY");
  EXPECT_EQ(Text(number.ChangeToString(Change(Change::REPLACE, Recno_Ref()))), "REPLACE:null");

  Recno_Ref value = Nat(3);
  EXPECT_TRUE(natural.ApplyChange(Change(Change::REPLACE, Recno_Ref()), value));
  EXPECT_TRUE(value.IsNull());
  value = Nat(3);
  EXPECT_TRUE(natural.ApplyChange(Change(), value));
  EXPECT_EQ(value->GetNatural(), 3u);
}

// A later replacement wins, an earlier one survives a later COPY, and two copies stay COPY;
// carried is read only for replacements.
TEST_F(ScalarHolderTest, GenericMerges) {
  Recno_Ref x = Nat(1), y = Nat(2);
  struct Case {
    Change earlier, later;
    Change::Type type;
    Natural carried;
  };
  std::vector<Case> cases;
  cases.push_back({Change(Change::REPLACE, x), Change(Change::REPLACE, y), Change::REPLACE, 2});
  cases.push_back({Change(Change::REPLACE, x), Change(), Change::REPLACE, 1});
  cases.push_back({Change(), Change(Change::REPLACE, y), Change::REPLACE, 2});
  cases.push_back({Change(), Change(), Change::COPY, 0});
  for (Case& c : cases) {
    EXPECT_TRUE(natural.MergeChanges(c.earlier, c.later));
    EXPECT_EQ(c.later.GetType(), c.type);
    if (c.type == Change::REPLACE) {
      EXPECT_EQ(c.later.GetValue()->GetNatural(), c.carried);
    }
  }
}

// Two natural changes read back to back, a replacement by none and then a copy, leave the stream
// ok and exactly at its end.
TEST_F(ScalarHolderTest, ReadChangeOfEachKind) {
  Bytes in(FromHex("02 00 00 00 00 00 00 00 01 00 00 00"));
  Change c = natural.ReadChange(in);
  EXPECT_EQ(c.GetType(), Change::REPLACE);
  EXPECT_TRUE(c.GetValue().IsNull());
  EXPECT_EQ(natural.ReadChange(in).GetType(), Change::COPY);
  EXPECT_TRUE(in.ok && in.AtEnd());

  // A type the kind does not have leaves the stream not ok.
  Bytes nested(FromHex("05 00 00 00"));
  natural.ReadChange(nested);
  EXPECT_FALSE(nested.ok);

  // Numbers: the invalid number after type 2 is a replacement by none.
  Bytes invalid(FromHex("02 00 00 00 00 00 9C 58 4C 49 1F F2"));
  c = number.ReadChange(invalid);
  EXPECT_TRUE(invalid.ok);
  EXPECT_EQ(c.GetType(), Change::REPLACE);
  EXPECT_TRUE(c.GetValue().IsNull());
  // ... while reading that number as a record refuses it.
  Bytes raw(FromHex("00 00 9C 58 4C 49 1F F2"));
  EXPECT_TRUE(number.ReadRecno(raw).IsNull());
  EXPECT_FALSE(raw.ok);

  // The boolean and global changes carry their value in their own disk forms after the type word.
  Bytes boolchange(FromHex("02 00 00 00 00"));
  c = boolean.ReadChange(boolchange);
  EXPECT_FALSE(c.GetValue()->GetBool());
  Bytes globalchange(FromHex("02 00 00 00"));
  c = global.ReadChange(globalchange);
  EXPECT_FALSE(c.GetValue().IsNull());
}

// An invalid number has no record. The bounds lie at ±LIMIT, beyond ±1e9, and equal numbers hash
// alike.
TEST_F(ScalarHolderTest, NumberRecords) {
  EXPECT_TRUE(number.CreateNumber(Number::INVALID).IsNull());
  EXPECT_EQ(Text(number.CreateNumber(Number(0))->ToString()), "0");
  Recno_Ref low = number.LowestRecno(), high = number.HighestRecno();
  EXPECT_EQ(low->GetNumber().Raw(), -Number::LIMIT);
  EXPECT_EQ(high->GetNumber().Raw(), Number::LIMIT);
  EXPECT_LT(low->FullCompare(*Num(-1e9)), 0);
  EXPECT_GT(high->FullCompare(*Num(1e9)), 0);
  Recno_Ref a = Num(2.5), b = Num(2.5);
  EXPECT_TRUE(a->Equal(*b));
  EXPECT_EQ(a->Hash0(), b->Hash0());
  EXPECT_EQ(a->FullCompare(*b), 0);
  Bytes disk;
  a->Write(disk);
  EXPECT_EQ(disk.Hex(), "A0 25 26 00 00 00 00 00");
}

// Booleans go out as the same word compressed or not. An unknown word comes back null with a
// warning, as does a zero natural. A global takes no bytes on the wire, and an uncompressed number
// matches its disk form.
TEST_F(ScalarHolderTest, PlainWireForms) {
  Context context;
  Recno_CloneContext clone;
  Bytes out;
  boolean.GetCommunicator().SendRecno(*context, true, Bool(false), out);
  boolean.GetCommunicator().SendRecno(*context, false, Bool(false), out);
  EXPECT_EQ(out.Hex(), "02 00 00 00 02 00 00 00");
  EXPECT_FALSE(boolean.GetCommunicator().ReceiveRecno(*context, true, out, clone)->GetBool());
  EXPECT_FALSE(boolean.GetCommunicator().ReceiveRecno(*context, false, out, clone)->GetBool());

  Bytes bad(FromHex("03 00 00 00"));
  EXPECT_TRUE(boolean.GetCommunicator().ReceiveRecno(*context, true, bad, clone).IsNull());
  EXPECT_EQ(LoggedWarnings().back(), "BoolHolder - recno not identified");

  Bytes zero(FromHex("00 00 00 00"));
  EXPECT_TRUE(natural.GetCommunicator().ReceiveUncompressedRecno(zero).IsNull());
  EXPECT_EQ(LoggedWarnings().back(), "ConstantHolder - recno not identified");

  out.Clear();
  global.GetCommunicator().SendRecno(*context, true, global.CreateGlobal(), out);
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_FALSE(global.GetCommunicator().ReceiveRecno(*context, true, out, clone).IsNull());

  out.Clear();
  number.GetCommunicator().SendRecno(*context, false, Num(2.5), out);
  EXPECT_EQ(out.Hex(), "A0 25 26 00 00 00 00 00");
}

// The communicator is one object across calls. New values go out in full after a marker byte,
// while repeats send their place in the list. After 2.5 and 7.0, 7.0 is in front and 2.5 sends 01;
// 2.5 then moves to the front and sends 00.
TEST_F(ScalarHolderTest, CompressedNumbersUseTheMoveToFrontList) {
  Context sender, receiver;
  Recno_CloneContext clone;
  Bytes out;
  HolderRunTime_Communicator& c = number.GetCommunicator();
  EXPECT_EQ(&c, &number.GetCommunicator());
  std::vector<std::string> sent;
  for (double d : {2.5, 7.0, 2.5, 2.5}) {
    out.Clear();
    c.SendRecno(*sender, true, Num(d), out);
    sent.push_back(out.Hex());
    Recno_Ref back = c.ReceiveRecno(*receiver, true, out, clone);
    ASSERT_FALSE(back.IsNull());
    EXPECT_TRUE(back->Equal(*Num(d)));
    EXPECT_TRUE(out.AtEnd());
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"FF A0 25 26 00 00 00 00 00", "FF C0 CF 6A 00 00 00 00 00", "01",
                                            "00"}));
}

// Operations that belong to other kinds abort on these holders.
TEST_F(ScalarHolderTest, OperationsOfOtherKindsAreFatal) {
  EXPECT_DEATH(number.CreateBool(true), "Error #7ho91");
  EXPECT_DEATH(boolean.CreateFree(Guid(), 1), "Error #6ho77");
  EXPECT_DEATH(boolean.LookupRecno(String("x")), "Error #6ho79");
  EXPECT_DEATH(natural.CreateGlobal(), "Error #7ho75");
  EXPECT_DEATH(natural.ChangeToString(Change(Change::COPYSTR, 1, new Change())), "Error #7ho55");
}

}  // namespace
