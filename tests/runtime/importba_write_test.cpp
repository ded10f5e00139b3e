// Local inserts and removals of a changeable imported bag: the copy changes
// at once, a WRITE message goes on the insert or remove endpoint, the record
// stays locked until the server answers; and the wire body of both.
#include <gtest/gtest.h>

#include "connect/compress.h"
#include "importfix.h"

namespace {

const std::string INSERT = "Stock-CONNECT-INSERT-QUESTION ";
const std::string REMOVE = "Stock-CONNECT-REMOVE-QUESTION ";

std::string Body(Natural record, Natural group) { return Hex(W(record) + W(group)); }

class ImportWriteTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    Start(true);
  }
  // Group 9 answered and valid with 2 and 6.
  void ValidGroup() {
    Read(9);
    Answer(Records(0, 9, {2, 6}));
    ASSERT_EQ(Table(9), " | V16384");
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> out;
    for (const std::string& q : Queued())
      if (q.rfind("Stock-CONNECT-NEXT-PART", 0) != 0) out.push_back(q);
    return out;
  }
  ImportedBag_ChangableBase& C() { return static_cast<ChangableImport*>(rt)->evaluator; }
};

TEST_F(ImportWriteTest, ChangesAreSentOnceAndLockedPerMessage) {
  ValidGroup();
  struct Step {
    const char* what;
    bool insert;
    Natural record;
    std::vector<std::string> writes;  // all queued writes after the step
    Natural lock, total;              // of (9, record) and of 9
  };
  const std::vector<Step> steps = {
      {"insert", true, 4, {INSERT + Body(4, 9)}, 1, 1},
      {"the same insert again: nothing", true, 4, {INSERT + Body(4, 9)}, 1, 1},
      {"an insert of a record the copy holds", true, 2, {INSERT + Body(4, 9)}, 0, 1},
      {"removal of a record the copy lacks, all parts valid", false, 5, {INSERT + Body(4, 9)}, 0, 1},
      {"removal of the inserted record", false, 4, {INSERT + Body(4, 9), REMOVE + Body(4, 9)}, 2, 2},
      {"removal of a server record",
       false,
       6,
       {INSERT + Body(4, 9), REMOVE + Body(4, 9), REMOVE + Body(6, 9)},
       1,
       3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.insert)
      Insert(9, step.record);
    else
      Remove(9, step.record);
    EXPECT_EQ(Writes(), step.writes);
    EXPECT_EQ(LockOf(9, step.record), step.lock);
    EXPECT_EQ(TotalOf(9), step.total);
  }
  StepEngine();
  EXPECT_EQ(Read(9), (ImportRead{{2}, false}));  // visible at once, parts stay valid
  EXPECT_EQ(Table(9), " | V16384");
  // What goes on the wire: the element, then the group.
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].endpoint, "Stock-CONNECT-INSERT-QUESTION");
  EXPECT_EQ(Hex(sent[1].body), Body(4, 9));
  EXPECT_EQ(sent[3].endpoint, "Stock-CONNECT-REMOVE-QUESTION");
  EXPECT_EQ(Hex(sent[3].body), Body(6, 9));
  // Insert and remove answers both lower the count: one at a time.
  Answer(W(4) + W(9), "Stock-CONNECT-REMOVE-ANSWER");
  EXPECT_EQ(LockOf(9, 4), 1u);
  Answer(W(4) + W(9), "Stock-CONNECT-INSERT-ANSWER");
  EXPECT_EQ(LockOf(9, 4), 0u);
  EXPECT_EQ(TotalOf(9), 1u);
  Answer(W(6) + W(9), "Stock-CONNECT-REMOVE-ANSWER");
  EXPECT_EQ(TotalOf(9), 0u);
  EXPECT_EQ(Queue(), std::vector<Natural>{});
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
}

TEST_F(ImportWriteTest, RemovalsOfAbsentRecordsAreSentWhileTheGroupIsNotAllValid) {
  // No part table yet.
  Remove(3, 1);
  // A part asked and not answered.
  Read(9);
  Remove(9, 7);
  EXPECT_EQ(Writes(), (std::vector<std::string>{REMOVE + Body(1, 3), REMOVE + Body(7, 9)}));
  EXPECT_EQ(LockOf(3, 1), 1u);
  EXPECT_EQ(LockOf(9, 7), 1u);
  EXPECT_TRUE(B().CanWrite());
}

TEST_F(ImportWriteTest, AnswersWithoutLocksWarnAndMalformedOnesUnlockNothing) {
  Insert(9, 4);
  struct Row {
    QByteArray body;
    bool readonly;
    bool ok;
    Natural lock;
    std::vector<std::string> warnings;
  } rows[] = {
      {W(4) + W(0), false, false, 1, {"ConstantHolder - recno not identified"}},
      {W(0) + W(9), false, false, 1, {"ConstantHolder - recno not identified"}},
      {W(4), false, false, 1, {"ConstantHolder - recno not identified"}},
      {W(4) + W(9), true, true, 1, {}},  // read-only: counts stay
      {W(4) + W(9), false, true, 0, {}},
      {W(4) + W(9),
       false,
       true,
       0,
       {"Unlock conflict - total not found", "Unlock conflict - lock not found"}},
  };
  for (const Row& row : rows) {
    std::remove(PathOf("warnings.log").c_str());
    FastMemory_Pool pool;
    Compressable_Context* context = Compressable_Context::Create(pool, TIER, 0);
    ByteStream in(row.body);
    C().ReadPairAnswer(ImportedBag_InsertTag(), *context, in, row.readonly);
    context->Destroy();
    EXPECT_EQ(in.IsOk(), row.ok);
    EXPECT_EQ(LockOf(9, 4), row.lock);
    EXPECT_EQ(LoggedWarnings(), row.warnings);
  }
  // A group total without the record's lock still lowers the total.
  Insert(9, 5);
  Store_Item item;
  C().locked.Lookup(item, ImportedBag_LockKey(N(9), N(5)));
  C().locked.Delete(item);
  C().locked.Release(item);
  std::remove(PathOf("warnings.log").c_str());
  C().Lock(N(5), N(9), false);
  EXPECT_EQ(TotalOf(9), 0u);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Unlock conflict - lock not found"});
}

TEST_F(ImportWriteTest, LocksAndTheirMessagesSurviveARestart) {
  Insert(9, 4);
  RestartBag();
  EXPECT_EQ(LockOf(9, 4), 1u);
  EXPECT_EQ(TotalOf(9), 1u);
  seen = wire.tokens.size();
  Connect();
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Stock-CONNECT-INSERT-QUESTION");
  Answer(W(4) + W(9), "Stock-CONNECT-INSERT-ANSWER");
  EXPECT_EQ(LockOf(9, 4), 0u);
  EXPECT_EQ(TotalOf(9), 0u);
}

}  // namespace
