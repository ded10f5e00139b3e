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

}  // namespace
