// Packed-key sorting and merging: for every record kind with a key (and for
// kinds without one), the sort and the merge of random runs give exactly the
// records, in exactly the order, of a stable sort by FullCompare, both ways.
#include "runtime/sortkey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "holderfix.h"
#include "runtime/bldholdr.h"
#include "runtime/freeho.h"

namespace {

using namespace holdertest;

class SortKeyTest : public GuidHolderTest {
 protected:
  void SetUp() override {
    GuidHolderTest::SetUp();
    FreeHolder::Setup();
    // Handles are given in the order GUIDs are first seen, which is not
    // their order: the key must follow the GUIDs' order.
    for (unsigned char fill : {0x90, 0x10, 0xF0, 0x50, 0x30}) {
      Guid_Full full;
      std::memset(full.bytes, fill, 16);
      guids.push_back(Guid(full));
    }
  }

  std::mt19937 random{20261215};
  std::vector<Guid> guids;
  FreeHolder_Adaptor free;
  BuildHolder_Adaptor natnat{natural, natural};
  BuildHolder_Adaptor natfree{natural, free};
  BuildHolder_Adaptor freefree{free, free};
  BuildHolder_Adaptor nested{natural, natnat};   // 96 bits
  BuildHolder_Adaptor toowide{natfree, natnat};  // 160 bits: no key
  BuildHolder_Adaptor natbool{natural, boolean};
  BuildHolder_Adaptor strnum{string, number};

  // Few distinct values, so that equal records (distinct objects) are common,
  // and the extremes of a natural.
  Natural SomeNatural() {
    static const Natural values[] = {1, 2, 3, 7, 65536, 2147483648u, 4294967295u};
    return values[random() % 7];
  }
  Recno_Ref SomeFree() { return free.CreateFree(guids[random() % guids.size()], SomeNatural()); }
  Recno_Ref SomeNatNat() { return natnat.CreateBuild(Nat(SomeNatural()), Nat(SomeNatural())); }

  // The kinds, each a maker of random records.
  std::vector<std::pair<std::string, std::function<Recno_Ref()>>> Kinds() {
    return {
        {"natural", [this] { return Nat(SomeNatural()); }},
        {"free", [this] { return SomeFree(); }},
        {"natural x natural", [this] { return SomeNatNat(); }},
        {"natural x free", [this] { return natfree.CreateBuild(Nat(SomeNatural()), SomeFree()); }},
        {"free x free", [this] { return freefree.CreateBuild(SomeFree(), SomeFree()); }},
        {"natural x (natural x natural)",
         [this] { return nested.CreateBuild(Nat(SomeNatural()), SomeNatNat()); }},
        {"too wide",
         [this] {
           return toowide.CreateBuild(natfree.CreateBuild(Nat(SomeNatural()), SomeFree()), SomeNatNat());
         }},
        {"natural x bool", [this] { return natbool.CreateBuild(Nat(SomeNatural()), Bool(random() % 2)); }},
        {"string x number",
         [this] { return strnum.CreateBuild(Str(random() % 2 ? "a" : "b"), Num(random() % 3)); }},
        // A null tail has no key, among pairs that have one.
        {"natural x natural, some tails null",
         [this] {
           return random() % 8 ? SomeNatNat() : natnat.CreateBuild(Nat(SomeNatural()), Recno_Ref());
         }},
    };
  }

  // The records of v stably sorted by FullCompare.
  static Sorted00::Base Expected(Sorted00::Base v, bool ascending) {
    std::stable_sort(v.begin(), v.end(), [ascending](const Recno* a, const Recno* b) {
      int c = a->FullCompare(*b);
      return ascending ? c < 0 : c > 0;
    });
    return v;
  }
};

TEST_F(SortKeyTest, SortAndMergeFollowFullCompareForEveryKind) {
  for (auto& [name, make] : Kinds()) {
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(name + (ascending ? " ascending" : " descending"));
      for (int round = 0; round < 20; round++) {
        // A sort: the same records in FullCompare order (ties are equal
        // records, so only their values are compared).
        Sorted00 records;
        const size_t count = random() % 200;
        for (size_t i = 0; i < count; i++) records.push_back(make());
        Sorted00::Base expected = Expected(records.base, ascending);
        SortKey_Sort(records, ascending);
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) ASSERT_EQ(records[i]->FullCompare(*expected[i]), 0) << i;
        std::vector<Recno*> a(records.begin(), records.end()), b(expected.begin(), expected.end());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b);

        // A merge of sorted runs, empty ones among them: an earlier run's
        // record comes before an equal one of a later run.
        std::vector<Sorted00> runs(1 + random() % 9);
        Sorted00::Base all;
        for (Sorted00& run : runs) {
          const size_t n = random() % 3 == 0 ? 0 : random() % 60;
          for (size_t i = 0; i < n; i++) run.push_back(make());
          run.base = Expected(run.base, ascending);
          all.insert(all.end(), run.begin(), run.end());
        }
        expected = Expected(all, ascending);
        Sorted00 merged = SortKey_MergeRuns(runs, ascending);
        EXPECT_TRUE(runs.empty());
        ASSERT_EQ(std::vector<Recno*>(merged.begin(), merged.end()),
                  std::vector<Recno*>(expected.begin(), expected.end()));
      }
    }
  }
}

}  // namespace
