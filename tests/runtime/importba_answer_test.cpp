// Part answers of an imported bag fed through the protocol engine's read
// path: malformed answers refused before any change (the connection
// suspended), the merge within the part's stretch, off answers, locked
// records left alone, read-only deliveries and the read-count warning.
#include <gtest/gtest.h>

#include <algorithm>

#include "connect/compress.h"
#include "importfix.h"

namespace {

const char SUSPEND[] = "CommunicationError: Suspending ip=server";

class ImportAnswerTest : public ImportTest {
 protected:
  bool HasWarning(const std::string& w) {
    std::vector<std::string> all = LoggedWarnings();
    return std::find(all.begin(), all.end(), w) != all.end();
  }
  // Reads a body straight through the answer operation.
  bool Direct(const QByteArray& body, bool readonly) {
    FastMemory_Pool pool;
    Compressable_Context* context = Compressable_Context::Create(pool, TIER, 0);
    ByteStream in(body);
    B().ReadPairAnswer(ImportedBag_PartTag(), *context, in, readonly);
    context->Destroy();
    return in.IsOk() && in.Exhausted();
  }
};

TEST_F(ImportAnswerTest, MalformedAnswersChangeNothingAndSuspend) {
  struct Row {
    const char* what;
    QByteArray body;
    std::string warning;  // empty: none of the bag's own
  };
  const std::vector<Row> rows = {
      {"dependencies not ascending", PartBody({4, 4}, 5, 9, 1, {6}), ""},
      {"dependency list cut short", W(4), ""},
      {"start flag with a null start", PartBody({7}, 0, 9, 1, {6}).replace(8, 4, W(1) + W(0)),
       "startafter empty!"},
      {"null group", PartBody({7}, 5, 0, 1, {6}), "group empty!"},
      {"count over 100,000,000", PartBody({7}, 5, 9, 100000001, {}),
       "Communication error: part size too big!"},
      {"continued with no records", PartBody({7}, 5, 9, 0x80000000u, {}),
       "Communication error: empty part with continuation!"},
      {"continued with the start alone", Records(5, 9, {5}, true),
       "Communication error: empty part with continuation!"},
      {"null record", Records(5, 9, {6, 0}), "Communication error: empty recno!"},
      {"descending records", Records(5, 9, {6, 8, 7}), "Communication error: duplicate recno! 7 ... 8"},
      {"repeated record", Records(5, 9, {6, 6}), "Communication error: duplicate recno! 6 ... 6"},
      {"a record before the start", Records(5, 9, {4, 6}), "Communication error: duplicate recno! 4 ... 5"},
      {"the start repeated later", Records(5, 9, {5, 5}), "Communication error: duplicate recno! 5 ... 5"},
      {"fewer records than counted", PartBody({7}, 5, 9, 3, {6, 7}), ""},
      {"a group never asked", Records(0, 8, {1}), "Communication error: part not found!"},
      {"a start that ends no part", Records(4, 9, {6}), "Communication error: part not found!"},
      {"a valid part", Records(0, 9, {1}), "Communication error: part not found!"},
      {"an off answer for a valid part", PartBody({7}, 0, 9, 0xFFFFFFFFu, {}),
       "Communication error: part not found!"},
  };
  bool first = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Again(!first);
    first = false;
    Start(false);
    TwoParts();
    Fill(9, {6, 30});
    Answer(row.body);
    EXPECT_TRUE(Suspended());
    std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), SUSPEND);
    if (!row.warning.empty()) {
      EXPECT_TRUE(HasWarning(row.warning)) << warnings.front();
    }
    EXPECT_EQ(Table(9), "5 | V16384 Q8192");
    EXPECT_EQ(Copy(9), (std::vector<Natural>{1, 2, 3, 4, 5, 6, 30}));
    EXPECT_EQ(Filed().size(), 1u);
  }
}

TEST_F(ImportAnswerTest, TheMergeRewritesOnlyThePartsStretch) {
  Start(false);
  TwoParts();
  Fill(9, {2, 6, 7, 40});  // 2 is in the valid part
  // The open part, answered whole: 7 and 40 are gone, 8 is new; records of
  // part 0 before the start are not touched.
  Answer(Records(5, 9, {5, 6, 8}));
  EXPECT_EQ(Copy(9), (std::vector<Natural>{1, 2, 3, 4, 5, 6, 8}));
  EXPECT_EQ(Table(9), "5 | V16384 V8192");
  // Part 0 again, answered with records beyond its end: merged up to 5.
  B().Forget(Part(9, 0));
  Read(9);
  Answer(Records(0, 9, {2, 4, 6, 9, 10}));
  EXPECT_EQ(Copy(9), (std::vector<Natural>{2, 4, 6, 8}));
  EXPECT_EQ(Table(9), "5 | V8192 V8192");
  // An empty answer empties its part.
  B().Forget(Part(9, 5));
  Read(9);
  Answer(Records(5, 9, {}));
  EXPECT_EQ(Copy(9), (std::vector<Natural>{2, 4}));
  // A continued answer inside a closed part splits it there.
  B().Forget(Part(9, 0));
  Read(9);
  Answer(Records(0, 9, {1, 2}, true));
  EXPECT_EQ(Table(9), "2 5 | V16384 I4096 V4096");
  EXPECT_EQ(Copy(9), (std::vector<Natural>{1, 2, 4}));
  StepEngine();
  EXPECT_EQ(Read(9), (ImportRead{{1, 2, 4}, true}));
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 2048, 2)});
  EXPECT_FALSE(Suspended());
}

TEST_F(ImportAnswerTest, AnOffAnswerInvalidatesAndTheNextReadAsksHalf) {
  Start(false);
  SegmentWatch watch;
  Read(9);
  Fill(9, {3});
  watch.Watch(SegmentOf(9, 0));
  Answer(PartBody({7}, 0, 9, 0xFFFFFFFFu, {}));
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(Table(9), " | I16384");
  EXPECT_EQ(Copy(9), std::vector<Natural>{3});
  EXPECT_EQ(Filed().size(), 0u);
  StepEngine();
  EXPECT_EQ(watch.told.count(SegmentOf(9, 0)), 1u);
  EXPECT_EQ(Read(9), (ImportRead{{3}, true}));
  EXPECT_EQ(Queued(), std::vector<std::string>{Q(9, 8192)});
}

TEST_F(ImportAnswerTest, LockedRecordsKeepTheirLocalState) {
  Start(true);
  Read(9);
  Insert(9, 4);  // unknown to the server yet
  Remove(9, 6);  // the server still has it
  Fill(9, {8});  // neither: the server's answer decides
  EXPECT_EQ(Queue().size(), 3u);
  // The part question is answered before the writes.
  Answer(Records(0, 9, {2, 6}));
  EXPECT_EQ(Copy(9), (std::vector<Natural>{2, 4}));
  // The insert's answer unlocks 4; the next merge follows the server.
  Answer(W(4) + W(9), "Stock-CONNECT-INSERT-ANSWER");
  Answer(W(6) + W(9), "Stock-CONNECT-REMOVE-ANSWER");
  EXPECT_EQ(TotalOf(9), 0u);
  B().Forget(Part(9, 0));
  Read(9);
  Answer(Records(0, 9, {2, 6}));
  EXPECT_EQ(Copy(9), (std::vector<Natural>{2, 6}));
  EXPECT_FALSE(Suspended());
}

TEST_F(ImportAnswerTest, TwoMergesOfOneGroupInOneStep) {
  Start(false);
  Read(9);
  Fill(9, Range(1, 10));
  StepEngine();
  Read(9);  // the group's value slot holds 1 to 10
  Answer(Records(0, 9, {2}));
  B().Forget(Part(9, 0));
  Read(9);
  // No engine step between: the slot may still show what the first merge
  // removed, the second merge must not trust it.
  Answer(Records(0, 9, {1, 2}));
  EXPECT_EQ(Copy(9), (std::vector<Natural>{1, 2}));
  StepEngine();
  EXPECT_EQ(Read(9), (ImportRead{{1, 2}, false}));
}

TEST_F(ImportAnswerTest, ReadOnlyDeliveriesReadEverythingAndChangeNothing) {
  Start(false);
  TwoParts();
  EXPECT_TRUE(Direct(Records(5, 9, {5, 6, 7}, true), true));
  EXPECT_TRUE(Direct(PartBody({7}, 5, 9, 0xFFFFFFFFu, {}), true));
  // Faults are still found.
  EXPECT_FALSE(Direct(Records(5, 9, {7, 6}), true));
  EXPECT_EQ(Table(9), "5 | V16384 Q8192");
  EXPECT_EQ(Copy(9), Range(1, 5));
  EXPECT_EQ(Filed().size(), 1u);
}

TEST_F(ImportAnswerTest, TheReadCountWarningRisesAboveTheLargestReported) {
  Start(false);
  for (Natural n : {1001u, 1500u, 2002u, 3500u}) EXPECT_TRUE(Direct(Records(0, 9, Range(1, n)), true));
  EXPECT_EQ(LoggedWarnings(),
            (std::vector<std::string>{"ImportedBag Stock-CONNECT-NEXT-PART-QUESTION read 1001 items",
                                      "ImportedBag Stock-CONNECT-NEXT-PART-QUESTION read 2002 items",
                                      "ImportedBag Stock-CONNECT-NEXT-PART-QUESTION read 3500 items"}));
  EXPECT_EQ(ImportedBag_toreport, 4500u);
}

TEST_F(ImportAnswerTest, EveryThousandthEndIsReported) {
  Start(false);
  Read(9);
  // 999 continued answers of one record each, then the thousandth.
  for (Natural i = 1; i <= 1000; i++) {
    if (i > 1) Read(9, i);
    Answer(Records(i - 1, 9, {i}, true));
  }
  EXPECT_FALSE(Suspended());
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_TRUE(HasWarning("endswith in unknown reaches size of 1000"));
  EXPECT_FALSE(HasWarning("endswith in unknown reaches size of 999"));
}

}  // namespace
