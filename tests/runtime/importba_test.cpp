// The imported bag's stored forms: the part table, lock and total entries
// and the part record a change notice names, byte for byte, with their
// fatal reads; and the part questions a read queues.
#include <gtest/gtest.h>

#include "connect/compress.h"
#include "importfix.h"
#include "persist/writetok.h"

namespace {

// Runs one write callback against a fresh ByteStream and returns the bytes it produced, so that
// every stored form below can be compared as hex.
QByteArray Written(const std::function<void(Writable&)>& write) {
  ByteStream out;
  write(out);
  return out.Bytes();
}

// The bag is built read-only before each test. P views a record reference as a part record through
// Recno_Generic::Get, so that its group and start can be read directly.
class ImportRecordTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    MakeBag(false);
  }
  const ImportedBag_PartRecno& P(const Recno_Ref& r) { return Recno_Generic<ImportedBag_PartRecno>::Get(r); }
};

// Each form is written, its hex is pinned, and its length must equal DiskSize. A stored table must
// then read back whole: the stream stays OK and is exhausted.
TEST_F(ImportRecordTest, PartTableForms) {
  // A table built from a size alone holds no ends. Its written length still has to match DiskSize
  // exactly.
  ImportedBag_State fresh(5);
  QByteArray bytes = Written([&](Writable& out) { fresh.Write(out); });
  EXPECT_EQ(Hex(bytes), "00 00 00 00 02 00 00 00 05 00 00 00 00 40 00 00");
  EXPECT_EQ(fresh.DiskSize(), uint32_t(bytes.size()));

  // Three parts go with two ends here, just as the fixture's tables hold one part more than ends
  // (one end, two parts in "5 | V16384 I16384"). The state, segments and maxs lists run in step,
  // one entry per part.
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
  // Reading needs the holder of the ends, because each end comes back as a record of that holder;
  // here it comes back as the natural 300.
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
  // The bad entry claims a huge count followed by a single word. The read must only flag the
  // stream, not build anything of that size.
  ImportedBag_State broken(bad, Nh());
  EXPECT_FALSE(bad.IsOk());
}

TEST_F(ImportRecordTest, LockAndTotalForms) {
  // A nullable record writes one flag byte ahead of the natural and writes the flag alone when
  // null. The not-null form has no flag. The lock key is its two naturals back to back, 8 bytes,
  // with the first argument first.
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_RecnoOrNull(N(9)).Write(out); })), "00 09 00 00 00");
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_RecnoOrNull().Write(out); })), "01");
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_RecnoNotNull(N(9)).Write(out); })), "09 00 00 00");
  ImportedBag_LockKey key(N(9), N(11));
  QByteArray bytes = Written([&](Writable& out) { key.Write(out); });
  EXPECT_EQ(Hex(bytes), "09 00 00 00 0b 00 00 00");
  EXPECT_EQ(key.DiskSize(), 8u);
  ByteStream in(bytes);
  // Reading a lock key back needs the bag's holders, and the key must compare equal to the one
  // written.
  ImportedBag_LockKey back(in, &B().holders);
  EXPECT_TRUE(back == key);
  EXPECT_EQ(Hex(Written([&](Writable& out) { Record_Natural(3).Write(out); })), "03 00 00 00");
}

TEST_F(ImportRecordTest, PartRecordForms) {
  // With a start, a part record holds three components, group, marker and start, in 12 bytes.
  // Without one it holds only group and marker, in 8 bytes.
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
  // WriteFrom and DiskSize0From skip the components before the position. From 2, 9/6 writes its
  // start alone; from 1, 9/5 writes marker and start, 8 bytes. A record with no start has nothing
  // left from 2.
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
  // In the threadsafe style gtest runs each death statement in a freshly started copy of the test
  // binary, so that the bag fixture is rebuilt cleanly there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto read = [&](const QByteArray& bytes) {
    ByteStream in(bytes);
    B().ReadInstance(in);
  };
  // A group of 0, a start of 0 after the start marker, and a record cut off after its group all
  // abort the read. So do the generic record operations that part records do not support.
  EXPECT_DEATH(read(W(0) + W(1000001)), "");
  EXPECT_DEATH(read(W(9) + W(1) + W(0)), "");
  EXPECT_DEATH(read(W(9)), "");
  EXPECT_DEATH(Part(9, 5)->Kind(), "");
  EXPECT_DEATH(Part(9, 5)->HeadCompare(*Part(9, 5)), "");
  EXPECT_DEATH(Part(9, 5)->GetNatural(), "");
  Recno_CloneContext clone;
  EXPECT_DEATH(Part(9, 5)->Clone(clone), "");
}

// A read-only and a changeable bag each run and must give the matching runtime adaptor. The names
// checked show the endpoints: the changeable bag registers next-part, insert and remove questions
// and their answers. The read-only one registers only the next-part question and a forget-part
// readable.
TEST_F(ImportRecordTest, TheObjectBuildsItsKindWithFourEndpointsInOrder) {
  DropBag();
  Re<Holder> naturals(*n);
  ImportedBag reading(naturals, naturals, false, "tier", TIER, "Prices");
  ImportedBag writing(naturals, naturals, true, "tier", TIER, "Orders");
  reading.Run();
  writing.Run();
  auto* r = dynamic_cast<BagRunTime_Adaptor<ImportedBag_RunTime<-1>>*>(reading.RunTime().Get());
  auto* w = dynamic_cast<BagRunTime_ChangableAdaptor<ImportedBag_Changable<-1>>*>(writing.RunTime().Get());
  ASSERT_NE(r, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(r->GetMaxCost().Value(), 1u);
  EXPECT_EQ(&r->TypeOf(), Nh());
  EXPECT_FALSE(r->evaluator.CanWrite());
  EXPECT_TRUE(w->evaluator.CanWrite());
  EXPECT_FALSE(r->evaluator.IsFree());
  for (const char* name : {"Orders-CONNECT-NEXT-PART-QUESTION", "Orders-CONNECT-INSERT-QUESTION",
                           "Orders-CONNECT-REMOVE-QUESTION", "Prices-CONNECT-NEXT-PART-QUESTION"})
    EXPECT_NE(Namable<Communicable_Writable>::ConvertName2(name), nullptr) << name;
  for (const char* name :
       {"Orders-CONNECT-NEXT-PART-ANSWER", "Orders-CONNECT-INSERT-ANSWER", "Orders-CONNECT-REMOVE-ANSWER"})
    EXPECT_NE(Namable<Communicable_Readable>::ConvertName2(name), nullptr) << name;
  // The read-only bag registers no insert question.
  EXPECT_EQ(Namable<Communicable_Writable>::ConvertName2("Prices-CONNECT-INSERT-QUESTION"), nullptr);
  EXPECT_EQ(r->evaluator.Forgetable_Readable::Name(), StdString("Prices-CONNECT-FORGET-PART"));
  // The read-only kind refuses changes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A change on the read-only runtime is fatal, not ignored.
  EXPECT_DEATH(r->Insert(N(1), N(2)), "");
  delete r;
  delete w;
}

// --- parts and questions ---

class ImportPartTest : public ImportTest {
 protected:
  // These tests run on the read-only bag.
  void SetUp() override {
    ImportTest::SetUp();
    Start(false);
  }
};

// The first read of group 9 queues one question for the whole group at size 16384 and turns its
// only part from untouched to questioned (" | Q16384"). Reads made while the answer is out queue
// nothing more.
TEST_F(ImportPartTest, FirstReadAsksOnceAndIsPending) {
  EXPECT_EQ(Read(9), (ImportRead{{}, true}));
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 16384)});
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Stock-CONNECT-NEXT-PART-QUESTION");
  EXPECT_EQ("Stock-CONNECT-NEXT-PART-QUESTION " + Hex(sent[0].body), Q(9, 16384));
  EXPECT_EQ(Table(9), " | Q16384");
  // Asked: a second read waits for the answer.
  EXPECT_EQ(Read(9), (ImportRead{{}, true}));
  EXPECT_EQ(Queued().size(), 1u);
  // A null group has nothing to ask.
  BagRunTime_Found found = rt->Find(Recno_Ref(), Recno_Ref());
  EXPECT_FALSE(found.first.first);
  EXPECT_EQ(found.first.second, Level(1));
  EXPECT_EQ(found.second, nullptr);
  EXPECT_EQ(Queued().size(), 1u);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
}

// The answer makes the part valid without suspending anything. After the engine steps, the segment
// read before is told, the records are visible unpending, and the answer is filed under "9/0/0".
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
  EXPECT_EQ(Queued().size(), 0u);
}

// An answer marked continued splits the part at its last record, 5. Records up to 5 become a valid
// part and the rest an invalid part of the same size. The walk then asks the rest from 5 at half
// the size, 8192, and logs the halving.
TEST_F(ImportPartTest, AContinuedAnswerSplitsAndTheWalkAsksTheRestFromItsLastRecord) {
  Read(9);
  Answer(Records(0, 9, {1, 2, 3, 4, 5}, true));
  EXPECT_EQ(Table(9), "5 | V16384 I16384");
  StepEngine();
  // The walk enters the rest: asked from 5 with half the size, pending.
  EXPECT_EQ(Read(9), (ImportRead{{1, 2, 3, 4, 5}, true}));
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 8192, 5)});
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Halving requested part size to 8192"});
  EXPECT_EQ(Table(9), "5 | V16384 Q8192");
  // A read inside the valid part alone needs nothing.
  EXPECT_EQ(Read(9, 5).pending, true);
  BagRunTime_Found found = rt->Find(N(9), N(2));
  EXPECT_EQ(found.first.second, Level(1));
  delete found.second;
  // The answer repeats its start: dropped, the rest merged.
  Answer(Records(5, 9, {5, 6, 7}));
  EXPECT_FALSE(Suspended());
  StepEngine();
  EXPECT_EQ(Read(9), (ImportRead{{1, 2, 3, 4, 5, 6, 7}, false}));
  EXPECT_EQ(Table(9), "5 | V16384 V8192");
  EXPECT_EQ(Filed(), (std::vector<std::string>{"9/0/0", "9/5/0"}));
  EXPECT_EQ(Queued(), std::vector<std::string>{});
}

// Two continued answers leave ends 3 and 6, with the open part after 6 at 8192. Asking that part
// halves it again, to 4096. The expected queue in each row is everything asked so far, so only the
// row for 7 adds a question.
TEST_F(ImportPartTest, AFindChecksOnlyThePartsItsResultReaches) {
  Read(9);
  Answer(Records(0, 9, {1, 2, 3}, true));
  rt->Find(N(9), N(4));  // enters the rest only: asks it
  Answer(Records(3, 9, {4, 5, 6}, true));
  EXPECT_EQ(Table(9), "3 6 | V16384 V16384 I8192");
  // Record 20 is put in the copy directly, beyond the last end.
  Fill(9, {20});  // beyond the last end: the open part
  StepEngine();
  EXPECT_EQ(Queued(), std::vector<std::string>{});
  struct Row {
    Natural from;
    bool pending;
    std::vector<std::string> asked;
  } rows[] = {
      {1, false, {}},               // part 0 holds 1
      {4, false, {}},               // part 1 holds 4
      {3, false, {}},               // an end belongs to its part
      {7, true, {Q(9, 4096, 6)}},   // the open part
      {2, false, {Q(9, 4096, 6)}},  // still only part 0
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    BagRunTime_Found found = rt->Find(N(9), N(row.from));
    EXPECT_EQ(found.first.second.Pending(), row.pending);
    delete found.second;
    EXPECT_EQ(Queued(), row.asked);
  }
  // A cursor walking from part 1 into the open part: pending there, no
  // second question.
  BagRunTime_Found found = rt->Find(N(9), N(5));
  EXPECT_EQ(found.first.second, Level(1));
  Recno_Level step = found.second->StepNext(Recno_Ref());
  EXPECT_EQ(step.first->GetNatural(), 6u);
  EXPECT_FALSE(step.second.Pending());
  step = found.second->StepNext(Recno_Ref());
  EXPECT_EQ(step.first->GetNatural(), 20u);
  EXPECT_TRUE(step.second.Pending());
  delete found.second;
  EXPECT_EQ(Queued().size(), 1u);
}

// Parcelling the rest from a null start touches no invalid part and asks nothing. Stepping from
// the same start asks once, when it first passes end 3, at size 8192.
TEST_F(ImportPartTest, ACursorEntersAnInvalidPartAndParcelsNeverAsk) {
  Read(9);
  Answer(Records(0, 9, {1, 2, 3}, true));
  Fill(9, {7, 8, 9});
  StepEngine();
  BagRunTime_Found found = rt->Find(N(9), Recno_Ref());
  EXPECT_EQ(found.first.second, Level(1));
  BagRunTime_LimitedParcel parcel{Recno_Ref()};
  found.second->ParcelRest(parcel);
  EXPECT_EQ(Queued(), std::vector<std::string>{});
  delete found.second;
  found = rt->Find(N(9), Recno_Ref());
  std::vector<bool> pending;
  for (Recno_Level step = found.second->StepNext(Recno_Ref()); step.first;
       step = found.second->StepNext(Recno_Ref()))
    pending.push_back(step.second.Pending());
  delete found.second;
  // 2 and 3 in part 0; 7, 8 and 9 past its end.
  EXPECT_EQ(pending, (std::vector<bool>{false, false, true, false, false}));
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 8192, 3)});
}

// After each forget of part 0 the next read asks again at half the size: 16384 becomes 8192, then
// 4096, and so on down to 8, which is the floor. The last two rounds stay at 8 and log no warning,
// so 13 rounds give 11 warnings.
TEST_F(ImportPartTest, EveryRepeatedQuestionHalvesDownToEight) {
  Read(9);
  Answer(Records(0, 9, {1}));
  std::vector<uint32_t> asked;
  for (int i = 0; i < 13; i++) {
    B().Forget(Part(9, 0));
    Read(9);
    // The size is read from the first live message that carries an object. It is the word after
    // the 4-byte group in that message's body.
    Protocol_TempMessage* node = Live()->messages;
    while (!node->object) node = node->next;
    uint32_t size = 0;
    std::memcpy(&size, node->body + 4, 4);
    asked.push_back(size);
    Answer(Records(0, 9, {1}));
  }
  EXPECT_EQ(asked, (std::vector<uint32_t>{8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 8, 8}));
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_EQ(warnings.size(), 11u);
  EXPECT_EQ(warnings.back(), "Halving requested part size to 8");
}

}  // namespace
