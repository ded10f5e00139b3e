// The imported bag's stored forms: the part table, lock and total entries
// and the part record a change notice names, byte for byte, with their
// fatal reads; and the part questions a read queues.
#include <gtest/gtest.h>

#include "connect/compress.h"
#include "importfix.h"
#include "persist/writetok.h"

namespace {

QByteArray Written(const std::function<void(Writable&)>& write) {
  ByteStream out;
  write(out);
  return out.bytes;
}

class ImportRecordTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    MakeBag(false);
  }
  Recno_Ref Part(Natural group, Natural start) { return ImportedBag_PartRecno::Make(N(group), start ? N(start) : Recno_Ref()); }
  const ImportedBag_PartRecno& P(const Recno_Ref& r) { return Recno_Generic<ImportedBag_PartRecno>::Get(r); }
};

TEST_F(ImportRecordTest, PartTableForms) {
  ImportedBag_State fresh(5);
  QByteArray bytes = Written([&](Writable& out) { fresh.Write(out); });
  EXPECT_EQ(Hex(bytes), "00 00 00 00 02 00 00 00 05 00 00 00 00 40 00 00");
  EXPECT_EQ(fresh.DiskSize(), uint32_t(bytes.size()));

  ImportedBag_State two;
  two.endswith.push_back(N(10));
  two.endswith.push_back(N(300));
  two.state = {3, 1, 2};
  two.segments = {0, 7, 8};
  two.maxs = {16384, 8192, 8};
  bytes = Written([&](Writable& out) { two.Write(out); });
  EXPECT_EQ(Hex(bytes),
            "02 00 00 00 0a 00 00 00 01 2c 01 00 00 "
            "03 00 00 00 00 00 00 00 00 40 00 00 "
            "01 00 00 00 07 00 00 00 00 20 00 00 "
            "02 00 00 00 08 00 00 00 08 00 00 00");
  EXPECT_EQ(two.DiskSize(), uint32_t(bytes.size()));
  ByteStream in(bytes);
  ImportedBag_State back(in, Nh());
  EXPECT_TRUE(in.IsOk());
  EXPECT_TRUE(in.Exhausted());
  ASSERT_EQ(back.Ends(), 2u);
  EXPECT_EQ(back.endswith[1]->GetNatural(), 300u);
  EXPECT_EQ(back.state, two.state);
  EXPECT_EQ(back.segments, two.segments);
  EXPECT_EQ(back.maxs, two.maxs);
  // A count beyond what the entry holds is damage, not a huge allocation.
  ByteStream bad(W(0x7FFFFFFF) + W(1));
  ImportedBag_State broken(bad, Nh());
  EXPECT_FALSE(bad.IsOk());
}

TEST_F(ImportRecordTest, LockAndTotalForms) {
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_RecnoOrNull(N(9)).Write(out); })), "00 09 00 00 00");
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_RecnoOrNull().Write(out); })), "01");
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_RecnoNotNull(N(9)).Write(out); })), "09 00 00 00");
  ImportedBag_LockKey key(N(9), N(11));
  QByteArray bytes = Written([&](Writable& out) { key.Write(out); });
  EXPECT_EQ(Hex(bytes), "09 00 00 00 0b 00 00 00");
  EXPECT_EQ(key.DiskSize(), 8u);
  ByteStream in(bytes);
  ImportedBag_LockKey back(in, &B().holders);
  EXPECT_TRUE(back == key);
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_Natural(3).Write(out); })), "03 00 00 00");
}

TEST_F(ImportRecordTest, PartRecordForms) {
  Recno_Ref with = Part(9, 5), without = Part(9, 0);
  EXPECT_EQ(Hex(Written([&](Writable& out) { with->Write(out); })), "09 00 00 00 01 00 00 00 05 00 00 00");
  EXPECT_EQ(Hex(Written([&](Writable& out) { without->Write(out); })), "09 00 00 00 41 42 0f 00");
  EXPECT_EQ(with->DiskSize0(), 12u);
  EXPECT_EQ(without->DiskSize0(), 8u);
  // Marker 0 and 1000001 mean no start; any other marker is followed by one.
  struct Row {
    QByteArray bytes;
    Natural start;
  } rows[] = {{W(9) + W(0), 0}, {W(9) + W(1000001), 0}, {W(9) + W(1) + W(5), 5}, {W(9) + W(77) + W(6), 6}};
  for (const Row& row : rows) {
    ByteStream in(row.bytes);
    Recno_Ref r = B().ReadInstance(in);
    EXPECT_TRUE(in.Exhausted());
    EXPECT_EQ(P(r).group->GetNatural(), 9u);
    EXPECT_EQ(P(r).start ? P(r).start->GetNatural() : 0, row.start);
  }
  // Order: by group, a missing start first, then by start.
  EXPECT_LT(without->FullCompare(*with), 0);
  EXPECT_LT(with->FullCompare(*Part(9, 6)), 0);
  EXPECT_GT(Part(8, 99)->FullCompare(*Part(7, 0)), 0);
  EXPECT_TRUE(with->Equal(*Part(9, 5)));
  EXPECT_FALSE(with->Equal(*without));
  EXPECT_TRUE(without->Equal(*Part(9, 0)));
  EXPECT_EQ(with->Hash0(), 0u);
  EXPECT_EQ(Text(with), "NOT USED");
  // Prefix sharing: group, marker, start components.
  EXPECT_EQ(with->DiffPos(*without), 1u);
  EXPECT_EQ(with->DiffPos(*Part(9, 6)), 2u);
  EXPECT_EQ(with->DiffPos(*Part(9, 5)), 3u);
  EXPECT_EQ(with->DiffPos(*Part(8, 5)), 0u);
  unsigned position = 2;
  EXPECT_EQ(Hex(Written([&](Writable& out) { Part(9, 6)->WriteFrom(position, out); })), "06 00 00 00");
  position = 1;
  EXPECT_EQ(Hex(Written([&](Writable& out) { with->WriteFrom(position, out); })), "01 00 00 00 05 00 00 00");
  position = 1;
  EXPECT_EQ(with->DiskSize0From(position), 8u);
  position = 2;
  EXPECT_EQ(without->DiskSize0From(position), 0u);
}

TEST_F(ImportRecordTest, UnreadablePartRecordsAndRecordOperationsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto read = [&](const QByteArray& bytes) {
    ByteStream in(bytes);
    B().ReadInstance(in);
  };
  EXPECT_DEATH(read(W(0) + W(1000001)), "");
  EXPECT_DEATH(read(W(9) + W(1) + W(0)), "");
  EXPECT_DEATH(read(W(9)), "");
  EXPECT_DEATH(Part(9, 5)->Kind(), "");
  EXPECT_DEATH(Part(9, 5)->HeadCompare(*Part(9, 5)), "");
  EXPECT_DEATH(Part(9, 5)->GetNatural(), "");
  Recno_CloneContext clone;
  EXPECT_DEATH(Part(9, 5)->Clone(clone), "");
}

// --- parts and questions ---

class ImportPartTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    MakeBag(false);
    Connect();
  }
  // The queued bodies of the READ questions, oldest first.
  std::vector<std::string> Questions() {
    std::vector<std::string> out;
    for (Protocol_TempMessage* node = Live()->messages; node; node = node->next)
      if (node->object && node->type == Protocol_::READ)
        out.push_back(Hex(QByteArray(node->body, int(node->length))));
    return out;
  }
  std::string Q(Natural group, uint32_t size, Natural start = 0) {
    QByteArray b = W(group) + W(start ? size + 0x80000000u : size);
    if (start) b += W(start);
    return Hex(b);
  }
  static constexpr const char* ANSWER = "Stock-CONNECT-NEXT-PART-ANSWER";
  // Answers the oldest queued question.
  void Answer(const QByteArray& body) { Reply(Queue().at(0), ANSWER, body); }
};

TEST_F(ImportPartTest, FirstReadAsksOnceAndIsPending) {
  EXPECT_EQ(Read(9), (ImportRead{{}, true}));
  EXPECT_EQ(Questions(), std::vector<std::string>{Q(9, 16384)});
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Stock-CONNECT-NEXT-PART-QUESTION");
  EXPECT_EQ(Hex(sent[0].body), Q(9, 16384));
  EXPECT_EQ(Table(9), " | Q16384");
  // Asked: a second read waits for the answer.
  EXPECT_EQ(Read(9), (ImportRead{{}, true}));
  EXPECT_EQ(Questions().size(), 1u);
  // A null group has nothing to ask.
  BagRunTime_Found found = rt->Find(Recno_Ref(), Recno_Ref());
  EXPECT_FALSE(found.first.first);
  EXPECT_EQ(found.first.second, Level(1));
  EXPECT_EQ(found.second, nullptr);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
}

TEST_F(ImportPartTest, AnAnswerValidatesThePartAndReadersSeeIt) {
  SegmentWatch watch;
  Read(9);
  watch.Watch(SegmentOf(9, 0));
  Answer(Records(0, 9, {2, 4, 6}));
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(Table(9), " | V16384");
  StepEngine();
  EXPECT_EQ(watch.told.count(SegmentOf(9, 0)), 1u);
  EXPECT_EQ(Read(9), (ImportRead{{2, 4, 6}, false}));
  EXPECT_EQ(Read(9, 3), (ImportRead{{4, 6}, false}));
  EXPECT_EQ(Filed(), std::vector<std::string>{"9/0/0"});
  EXPECT_EQ(Questions().size(), 0u);
}

}  // namespace
