// The compressing communicator: a miss whose plain form cannot be read still
// takes its place in the read list, and a later hit on that place gives no
// value; lists hold their values until the context ends.
#include <gtest/gtest.h>

#include "holderfix.h"

namespace {

using namespace holdertest;

class CommunicableTest : public HolderTest {};

TEST_F(CommunicableTest, AnUnreadableMissKeepsItsPlace) {
  Context receiver;
  Recno_CloneContext clone;
  HolderRunTime_Communicator& c = number.GetCommunicator();
  // 2.5, then a miss whose number is out of range, then 7, then position 1
  // (the unreadable entry) and position 2 (2.5).
  Bytes in(FromHex("FF A0 25 26 00 00 00 00 00 FF FF FF FF FF FF FF FF 7F FF C0 CF 6A 00 00 00 00 00 01 02"));
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, in, clone)->Equal(*Num(2.5)));
  in.ok = true;
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, in, clone).IsNull());
  std::vector<std::string> w = LoggedWarnings();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[w.size() - 3], "NumberHolder - recno not identified");
  EXPECT_EQ(w[w.size() - 2], "CommunicableHolder: ReceiveRecno2 not successful");
  EXPECT_EQ(w[w.size() - 1], "CommunicableHolder: cannot ReadUncompress recno");
  in.ok = true;
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, in, clone)->Equal(*Num(7)));
  size_t before = LoggedWarnings().size();
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, in, clone).IsNull());
  w = LoggedWarnings();
  ASSERT_EQ(w.size(), before + 2);
  EXPECT_EQ(w[w.size() - 2], "CommunicableHolder: ReceiveRecno2 not successful");
  EXPECT_EQ(w[w.size() - 1], "CommunicableHolder: cannot ReadUncompress recno");
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, in, clone)->Equal(*Num(2.5)));
}

TEST_F(CommunicableTest, ManyDistinctValuesStayInStep) {
  Context sender, receiver;
  Recno_CloneContext clone;
  HolderRunTime_Communicator& c = string.GetCommunicator();
  Bytes wire;
  std::vector<std::string> sent;
  for (int i = 0; i < 2000; i++) {
    std::string s = "v" + std::to_string((i * 7919) % 300);
    sent.push_back(s);
    c.SendRecno(*sender, true, Str(s), wire);
  }
  for (const std::string& s : sent) {
    Recno_Ref r = c.ReceiveRecno(*receiver, true, wire, clone);
    ASSERT_FALSE(r.IsNull());
    ASSERT_EQ(Text(r->GetString()), s);
  }
  EXPECT_TRUE(wire.AtEnd());
}

// Holder values on one connection and backend, byte for byte as the peer
// receives them: each holder run-time keeps its own list (a second number
// holder starts empty), a new context starts empty, and the receiver decodes
// every value with its own lists.
TEST_F(CommunicableTest, HolderValuesTravelAgainstTheirOwnLists) {
  NumberHolder_Adaptor other;
  struct Row {
    HolderRunTime_Base* holder;
    int context;  // 0 or 1: two connections
    Recno_Ref value;
    const char* hex;  // the bytes written; a trailing '*' checks a prefix
  };
  std::vector<Row> rows = {
      {&number, 0, Num(2.5), "FF A0 25 26 00 00 00 00 00"},
      {&number, 0, Num(7), "FF C0 CF 6A 00 00 00 00 00"},
      {&string, 0, Str("2.5"), "FF*"},
      {&number, 0, Num(2.5), "01"},
      {&number, 0, Num(2.5), "00"},
      {&other, 0, other.CreateNumber(Number::FromDouble(2500000)), "FF A0 25 26 00 00 00 00 00"},
      {&string, 0, Str("x"), "FF*"},
      {&string, 0, Str("2.5"), "01"},
      {&number, 0, Num(7), "01"},
      {&number, 1, Num(7), "FF C0 CF 6A 00 00 00 00 00"},
      {&number, 1, Num(7), "00"},
  };
  Context senders[2], receivers[2];
  Recno_CloneContext clone;
  Bytes wires[2];
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    Bytes out;
    row.holder->GetCommunicator().SendRecno(*senders[row.context], true, row.value, out);
    std::string hex = out.Hex(), want = row.hex;
    if (!want.empty() && want.back() == '*')
      EXPECT_EQ(hex.rfind(want.substr(0, want.size() - 1), 0), 0u) << "row " << i << ": " << hex;
    else
      EXPECT_EQ(hex, want) << "row " << i;
    wires[row.context].WriteMem(out.bytes.data(), int(out.bytes.size()));
  }
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    Recno_Ref r =
        row.holder->GetCommunicator().ReceiveRecno(*receivers[row.context], true, wires[row.context], clone);
    ASSERT_FALSE(r.IsNull()) << "row " << i;
    EXPECT_TRUE(r->Equal(*row.value)) << "row " << i;
  }
  EXPECT_TRUE(wires[0].AtEnd());
  EXPECT_TRUE(wires[1].AtEnd());
}

}  // namespace
