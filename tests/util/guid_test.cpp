// The GUID table: the start-up entries, handles in order of first use with
// ranks in GUID order, comparison, stream forms, and handles that stay the
// same across a restart of the data file.
#include "util/guid.h"

#include <gtest/gtest.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "main/run.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "support/guidtable.h"
#include "support/pools.h"
#include "support/testdir.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

Guid_Full Bytes(unsigned char fill) {
  Guid_Full g;
  memset(g.bytes, fill, 16);
  return g;
}

Guid_Full Random(std::mt19937& rng) {
  Guid_Full g;
  for (unsigned char& b : g.bytes) b = (unsigned char)rng();
  return g;
}

class GuidTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
    OpenGuidTable();
  }
  void TearDown() override {
    CloseGuidTable();
    TempDirTest::TearDown();
  }
  // A commit, the end of the run and a new start on the same data file.
  void Restart() {
    Guid::Stop();
    Guid::Shutdown();
    Store_Flushable::SyncAll();
    Persistent::Shutdown(false);
    Persistent::Setup();
    Guid::Setup();
    Guid::Start();
  }
};

TEST_F(GuidTest, FreshTableHoldsTheStartUpGuids) {
  EXPECT_EQ(Guid::Count(), 4u);
  Guid_Full ones = Bytes(1);
  Guid one(ones);
  EXPECT_EQ(Guid::Count(), 4u);  // already there
  EXPECT_EQ(Guid::Highest().Full(), Bytes(255));
  EXPECT_EQ(Guid::Lowest().Full(), Guid_Full::Lowest());
  EXPECT_EQ(Guid::Lowest().Full().Word(3), 1u);
  // The run's GUID comes from libuuid: a well-formed UUID.
  Guid_Full run = Guid::Current().Full();
  EXPECT_EQ(Guid::Current().compressed, Guid::Current().compressed);
  EXPECT_EQ(run.bytes[8] & 0xC0, 0x80);  // RFC 4122 variant
  char text[37];
  uuid_unparse(run.bytes, text);
  uuid_t parsed;
  ASSERT_EQ(uuid_parse(text, parsed), 0);
  EXPECT_EQ(memcmp(parsed, run.bytes, 16), 0);
  // The order check of the start: 1s < run < 255s, Lowest first.
  EXPECT_LT(Guid::Compare(Guid::Lowest(), one), 0);
  EXPECT_LT(Guid::Compare(one, Guid::Highest()), 0);
}

// Lowest, the smallest GUID there is, is in the table from the start, so a
// new GUID comes at best second: it takes the next handle and rank 1, and
// every rank from 1 on moves up by one.
TEST_F(GuidTest, NewGuidTakesTheNextHandleAndShiftsTheRanksAfterIt) {
  std::vector<Guid> before;
  std::vector<uint32_t> ranks;
  for (uint32_t h = 1; h <= Guid::Count(); h++) {
    before.push_back(Guid::FromHandle(h));
    ranks.push_back(Guid::Rank(Guid::FromHandle(h)));
  }
  Guid_Full second = Guid_Full::Lowest();
  second.bytes[13] = 1;  // w3 = 257
  Guid g(second);
  EXPECT_EQ(g.compressed, uint32_t(before.size()) + 1);
  EXPECT_EQ(Guid::Rank(g), 1u);
  for (size_t i = 0; i < before.size(); i++) {
    EXPECT_EQ(Guid::Rank(before[i]), ranks[i] >= 1 ? ranks[i] + 1 : ranks[i]);
    EXPECT_EQ(Guid::FullCompare(g, before[i]), before[i].Equal(Guid::Lowest()) ? 1 : -1);
  }
}

TEST_F(GuidTest, HandlesCompareInGuidOrder) {
  std::mt19937 rng(11);
  std::vector<std::pair<Guid_Full, Guid>> all;
  for (int i = 0; i < 500; i++) {
    Guid_Full f = Random(rng);
    all.emplace_back(f, Guid(f));
  }
  for (int i = 0; i < 2000; i++) {
    auto& a = all[rng() % all.size()];
    auto& b = all[rng() % all.size()];
    ASSERT_EQ(Guid::Compare(a.second, b.second), Guid_Full::Compare(a.first, b.first));
  }
  // Handle 0 comes before every GUID and equals itself.
  EXPECT_EQ(Guid::Compare(Guid(), Guid()), 0);
  EXPECT_LT(Guid::Compare(Guid(), Guid::Lowest()), 0);
  EXPECT_GT(Guid::Compare(Guid::Lowest(), Guid()), 0);
  EXPECT_TRUE(Guid().Equal(Guid()));
  // Handle order is the order of first use.
  EXPECT_LT(Guid::CompressedCompare(all[0].second, all[1].second), 0);
}

TEST_F(GuidTest, HandlesStayTheSameAcrossARestart) {
  std::mt19937 rng(5);
  std::vector<std::pair<Guid_Full, uint32_t>> known;
  for (int i = 0; i < 100; i++) {
    Guid_Full f = Random(rng);
    known.emplace_back(f, Guid(f).compressed);
  }
  uint32_t count = Guid::Count();
  Guid_Full run = Guid::Current().Full();
  Restart();
  EXPECT_EQ(Guid::Count(), count + 1);  // a new run's GUID
  for (auto& [f, h] : known) {
    EXPECT_EQ(Guid(f).compressed, h);
    EXPECT_EQ(Guid::FromHandle(h).Full(), f);
  }
  EXPECT_NE(Guid::Current().Full(), run);
  EXPECT_EQ(Guid(run).compressed, 1u);  // the first lookup of the first start
}

TEST_F(GuidTest, StreamForms) {
  AutoUnlocker<String> frame;
  Guid g(Bytes(7));
  WriteToken full;
  g.WriteFull(full);
  ASSERT_EQ(full.GetData().dsize, 16);
  EXPECT_EQ(memcmp(full.GetData().dptr, Bytes(7).bytes, 16), 0);
  ReadToken back(full.GetData().dptr, full.GetData().dsize);
  EXPECT_EQ(Guid::ReadFull(back).compressed, g.compressed);
  WriteToken handle;
  g.WriteCompressed(handle);
  ReadToken hb(handle.GetData().dptr, handle.GetData().dsize);
  EXPECT_EQ(Guid::ReadCompressed(hb).compressed, g.compressed);
  // Sixteen zero bytes: no GUID, and the stream is not ok.
  unsigned char zeros[16] = {};
  ReadToken empty(zeros, 16);
  EXPECT_EQ(Guid::ReadFull(empty).compressed, 0u);
  EXPECT_FALSE(empty.IsOk());
  empty.SetOk();
  // The 16-byte text form.
  String text = g.ToFullString();
  EXPECT_EQ(text.Length(), 16u);
  EXPECT_EQ(Guid::FromFullString(text).compressed, g.compressed);
}

TEST_F(GuidTest, Misuse) {
  AutoUnlocker<String> frame;
  EXPECT_EXIT(Guid::FromFullString(String("short")), testing::KilledBySignal(SIGABRT), "Error #7gu210");
  EXPECT_EXIT(Guid::Start(), testing::KilledBySignal(SIGABRT), "Error #7gu310");
  EXPECT_EXIT(Guid().Full(), testing::KilledBySignal(SIGABRT), "Error #7gu250");
  EXPECT_EXIT(
      {
        Guid::Stop();
        Guid(Bytes(3));
      },
      testing::KilledBySignal(SIGABRT), "Error #7gu60");
}

}  // namespace
