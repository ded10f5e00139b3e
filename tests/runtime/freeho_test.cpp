// The free holder: numbering under the run's GUID, key texts, text form,
// export and import, stored and full forms, prefix coding and the wire form
// with the GUID list shared by all free holders.
#include "runtime/freeho.h"

#include <gtest/gtest.h>

#include "holderfix.h"
#include "runtime/bldholdr.h"

namespace {

using namespace holdertest;

// Each test starts with FreeHolder::Setup after the base set-up; a and b are two free holders,
// which the wire test shows share one GUID list.
class FreeHolderTest : public GuidHolderTest {
 protected:
  void SetUp() override {
    GuidHolderTest::SetUp();
    FreeHolder::Setup();
  }
  FreeHolder_Adaptor a, b;

  // A GUID whose 16 bytes all equal fill.
  Guid G(unsigned char fill) {
    Guid_Full full;
    std::memset(full.bytes, fill, 16);
    return Guid(full);
  }
};

TEST_F(FreeHolderTest, NumberingAndReclaim) {
  // New records take local numbers 1, 2, 3 under the run's current GUID.
  Recno_Ref r1 = a.NewRecno(), r2 = a.NewRecno(), r3 = a.NewRecno();
  EXPECT_EQ(r1->GetLid(), 1u);
  EXPECT_EQ(r2->GetLid(), 2u);
  EXPECT_EQ(r3->GetLid(), 3u);
  EXPECT_TRUE(r1->GetGuid().Equal(Guid::Current()));
  EXPECT_TRUE(r3->GetGuid().Equal(r1->GetGuid()));
  // Reclaiming the last number lets the next NewRecno reuse 3; toprecno stays 3 and further
  // reclaims leave it there.
  a.ReclaimRecno();
  EXPECT_EQ(a.NewRecno()->GetLid(), 3u);
  EXPECT_EQ(a.evaluator.toprecno, 3u);
  a.ReclaimRecno();
  a.ReclaimRecno();
  EXPECT_EQ(a.evaluator.toprecno, 3u);
  // b has given out no number, so reclaiming from it ends the run.
  EXPECT_DEATH(b.ReclaimRecno(), "Error #7fr145");
}

TEST_F(FreeHolderTest, KeyTexts) {
  Recno_Ref r = a.CreateFree(G(0x11), 0x01020304);
  String key = r->GuidLidString();
  ASSERT_EQ(key.Length(), 20u);
  // The key is the 16 GUID bytes and the local number lowest byte first: 0x01020304 ends in 04 03
  // 02 01.
  EXPECT_EQ(std::string(key.Str() + 16, 4), "\x04\x03\x02\x01");
  EXPECT_TRUE(a.LookupRecno(key)->Equal(*r));
  // A key one byte short finds nothing.
  EXPECT_TRUE(a.LookupRecno(String(key.Str(), 19)).IsNull());
  EXPECT_TRUE(a.LookupRecno(String(std::string(20, '\0').data(), 20)).IsNull());
  // Local number 0 gives no record.
  EXPECT_TRUE(a.CreateFree(G(1), 0).IsNull());
}

TEST_F(FreeHolderTest, OrderAndPrefixCoding) {
  Recno_Ref x = a.CreateFree(G(1), 5), y = a.CreateFree(G(1), 9), z = a.CreateFree(G(2), 1);
  EXPECT_LT(x->FullCompare(*y), 0);
  EXPECT_LT(y->FullCompare(*z), 0);
  // Same GUID with different numbers differs at 1, different GUIDs at 0, identical records at 2.
  EXPECT_EQ(x->DiffPos(*y), 1u);
  EXPECT_EQ(x->DiffPos(*z), 0u);
  EXPECT_EQ(x->DiffPos(*a.CreateFree(G(1), 5)), 2u);
  Bytes disk;
  // Writing from position 1 emits only the local number, 09 00 00 00 for 9.
  unsigned position = 1;
  y->WriteFrom(position, disk);
  EXPECT_EQ(disk.Hex(), "09 00 00 00");
  position = 1;
  // Reading from 1 takes the GUID from x and the number from disk, giving y; from 2 nothing is
  // read, x is returned and position becomes 0.
  EXPECT_TRUE(a.ReadRecnoFrom(position, x, disk)->Equal(*y));
  position = 2;
  EXPECT_TRUE(a.ReadRecnoFrom(position, x, disk)->Equal(*x));
  EXPECT_EQ(position, 0u);
  // Head comparison on free records ends the run.
  EXPECT_DEATH(x->HeadCompare(*y), "Error #7fr48");
}

TEST_F(FreeHolderTest, StoredFormsNormalAndFull) {
  Recno_Ref r = a.CreateFree(G(0xAB), 2);
  Bytes disk;
  r->Write(disk);
  // The normal form takes 8 bytes and full mode 20, and DiskSize0 agrees in each mode.
  EXPECT_EQ(disk.bytes.size(), 8u);
  EXPECT_EQ(r->DiskSize0(), 8u);
  EXPECT_TRUE(a.ReadRecno(disk)->Equal(*r));
  FreeHolder::EnterFullMode();
  disk.Clear();
  r->Write(disk);
  EXPECT_EQ(disk.bytes.size(), 20u);
  EXPECT_EQ(r->DiskSize0(), 20u);
  EXPECT_TRUE(a.ReadRecno(disk)->Equal(*r));
  // Entering full mode twice, or leaving it twice, ends the run.
  EXPECT_DEATH(FreeHolder::EnterFullMode(), "Error #7fr29");
  FreeHolder::LeaveFullMode();
  EXPECT_DEATH(FreeHolder::LeaveFullMode(), "Error #7fr36");
  // A change replacing by local number 0 replaces by no record.
  Bytes change(FromHex("02 00 00 00 01 00 00 00 00 00 00 00"));
  EXPECT_TRUE(a.ReadChange(change).GetValue().IsNull());
  // The change still reads as valid.
  EXPECT_TRUE(change.ok);
}

TEST_F(FreeHolderTest, TextExportAndImport) {
  // Sixteen GUID characters, then the number; reading stops before ")".
  std::string text = std::string(16, 'G') + "42)";
  const char* cursor = text.c_str();
  Recno_Ref r = a.ReadFromCString(cursor);
  EXPECT_EQ(r->GetLid(), 42u);
  EXPECT_STREQ(cursor, ")");
  EXPECT_EQ(Text(r->ToString()), "GGGGGGGGGGGGGGGG42");
  // Export puts "; " between GUID and number, and import reads the line form with a leading
  // separator.
  EXPECT_EQ(Exported(a, r), "GGGGGGGGGGGGGGGG; 42");
  ImportText line("; GGGGGGGGGGGGGGGG; 42");
  EXPECT_TRUE(a.ImportRecno(line.Line())->Equal(*r));
  // A three-character GUID gives null and flags an error on the line.
  ImportText shortguid("; GGG; 42");
  EXPECT_TRUE(a.ImportRecno(shortguid.Line()).IsNull());
  EXPECT_TRUE(shortguid.Line().ErrorOccurred());
  ImportText zeros("; %00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00; 1");
  EXPECT_TRUE(a.ImportRecno(zeros.Line()).IsNull());
  // A missing number, a non-digit and the number 0 each end the run with its own error.
  text = std::string(16, 'G');
  cursor = text.c_str();
  EXPECT_DEATH(a.ReadFromCString(cursor), "Error #7fr167");
  text = std::string(16, 'G') + "x";
  cursor = text.c_str();
  EXPECT_DEATH(a.ReadFromCString(cursor), "Error #7fr172");
  text = std::string(16, 'G') + "0";
  cursor = text.c_str();
  EXPECT_DEATH(a.ReadFromCString(cursor), "Error #7fr174");
  Change c;
  // Two records of one GUID differ as a replace carrying the new record, number 2.
  a.Diff(a.CreateFree(G(3), 1), a.CreateFree(G(3), 2), c);
  EXPECT_EQ(c.GetType(), Change::REPLACE);
  EXPECT_EQ(c.GetValue()->GetLid(), 2u);
}

TEST_F(FreeHolderTest, WireSharesOneGuidListAcrossFreeHolders) {
  Context sender, receiver;
  Recno_CloneContext clone;
  Guid g = G(0x5A);
  Bytes out;
  a.GetCommunicator().SendRecno(*sender, true, a.CreateFree(g, 1), out);
  std::string first = out.Hex();
  // The first send of a GUID carries it in full; b's send of the same GUID then takes only a
  // two-byte prefix and the number, so both holders use one list.
  EXPECT_EQ(first, "FF FF " + Bytes(std::vector<uint8_t>(16, 0x5A)).Hex() + " 01 00 00 00");
  out.Clear();
  b.GetCommunicator().SendRecno(*sender, true, b.CreateFree(g, 2), out);
  EXPECT_EQ(out.Hex(), "FF 00 02 00 00 00");

  Bytes wire(FromHex(first));
  EXPECT_TRUE(a.GetCommunicator().ReceiveRecno(*receiver, true, wire, clone)->Equal(*a.CreateFree(g, 1)));
  EXPECT_TRUE(b.GetCommunicator().ReceiveRecno(*receiver, true, out, clone)->Equal(*b.CreateFree(g, 2)));

  out.Clear();
  a.GetCommunicator().SendRecno(*sender, false, a.CreateFree(g, 3), out);
  // Uncompressed, a record goes as its 20 bytes.
  EXPECT_EQ(out.bytes.size(), 20u);
  EXPECT_EQ(a.GetCommunicator().ReceiveRecno(*receiver, false, out, clone)->GetLid(), 3u);
  Bytes cut(FromHex("5A 5A"));
  // Two bytes are too short: null and a logged warning.
  EXPECT_TRUE(a.GetCommunicator().ReceiveUncompressedRecno(cut).IsNull());
  EXPECT_EQ(LoggedWarnings().back(), "FreeHolder - recno not identified (3)");
}

// A pair without its free tail: the free record has no null on the wire, so
// the pair goes as its natural head's none, which the receiver reads as no
// pair without refusing the message; the lists, the GUID list too, keep
// their lengths on both sides, and later values read back as sent.
TEST_F(FreeHolderTest, AMissingFreeTailGoesAsNoPairWithTheListsInStep) {
  ConstantHolder_Adaptor natural;
  BuildHolder_Adaptor pair(natural, a);
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    Context sender, receiver;
    Recno_CloneContext clone;
    HolderRunTime_Communicator& c = pair.GetCommunicator();
    Recno_Ref one = pair.CreateBuild(natural.CreateNatural(1), a.CreateFree(G(7), 1));
    Recno_Ref two = pair.CreateBuild(natural.CreateNatural(2), a.CreateFree(G(7), 2));
    // The shared GUID communicator's write and read lengths are compared with the pair's lists
    // after each message.
    FreeHolder_GuidCommunicator& guids = *FreeHolder_Communicator::guidcommunicator;
    auto inStep = [&] {
      std::vector<uint64_t> sent, read;
      ListLengths(&c, *sender, *receiver, sent, read);
      sent.push_back(guids.GetWriteIndex(*sender)->occupied);
      read.push_back(guids.GetReadIndex(*receiver)->occupied);
      EXPECT_EQ(sent, read);
    };
    // Empty entries stand for a pair whose free tail is missing, sent as natural 3 with no tail.
    for (const Recno_Ref& value : {one, Recno_Ref(), two, one, Recno_Ref(), two}) {
      Bytes message;
      c.SendRecno(*sender, compress, value ? value : pair.CreateBuild(natural.CreateNatural(3), Recno_Ref()),
                  message);
      Recno_Ref got = c.ReceiveRecno(*receiver, compress, message, clone);
      if (value) {
        EXPECT_TRUE(got && got->Equal(*value));
        EXPECT_TRUE(message.ok && message.AtEnd());
      } else {
        EXPECT_TRUE(got.IsNull());
        EXPECT_TRUE(message.ok && message.AtEnd());
      }
      inStep();
    }
  }
}

}  // namespace
