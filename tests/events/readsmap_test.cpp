// The reads map against a plain model: random readers added and taken
// before and after the map is cut in parts, and an engine that has noted
// more reads than the cut needs still invalidates exactly the readers of a
// changed segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "events/depend.h"
#include "events/depend_state.h"
#include "events/dependfix.h"

namespace {

using Numbers = std::vector<uint32_t>;

using ReadsMapTest = DependTest;

Numbers Sorted(Numbers n) {
  std::sort(n.begin(), n.end());
  return n;
}

TEST_F(ReadsMapTest, TakesMatchAModelAcrossTheCut) {
  // Few segments, so that most are read many times, taken and read again;
  // some near the top of the range, as temporary segments are. With fewest,
  // each part is asked often enough to file the notes its scans left.
  struct Case {
    uint32_t seed, segments;
  };
  for (const Case c : {Case{1, 3000}, Case{2, 3000}, Case{3, 3000}, Case{4, 50}}) {
    const uint32_t seed = c.seed, SEGMENTS = c.segments;
    std::mt19937 rng(seed);
    auto segment = [&] {
      uint32_t s = 1 + rng() % SEGMENTS;
      return rng() % 4 == 0 ? DEPEND_LASTSEGMENT + 1 - s : s;
    };
    auto* map = new Depend_ReadsMap();
    std::map<uint32_t, Numbers> model;
    size_t added = 0;
    auto take = [&](uint32_t s) {
      Depend_Numbers got;
      map->Take(s, got);
      Numbers want = model[s];
      model.erase(s);
      EXPECT_EQ(Sorted(Numbers(got.begin(), got.end())), Sorted(want)) << "segment " << s << " seed " << seed;
    };
    // Up to twice the cut, with bursts of takes before and after it.
    while (added < 2 * Depend_ReadsMap::CUTAT) {
      size_t burst = 1 + rng() % 5000;
      for (size_t i = 0; i < burst; i++, added++) {
        uint32_t s = segment(), reader = 1 + rng() % 100000;
        map->Add(s, reader);
        model[s].push_back(reader);
      }
      size_t takes = rng() % 200;
      for (size_t i = 0; i < takes; i++) take(segment());
    }
    // Everything left comes out exactly once.
    while (!model.empty()) take(model.begin()->first);
    for (uint32_t s = 1; s <= 50; s++) take(s);
    delete map;
  }
}

TEST_F(ReadsMapTest, ManyReadsInvalidateExactlyTheReadersOfAChange) {
  FakeOwner owner;
  // 20,000 results reading four segments each out of 10,000: more notes
  // than the map holds before it is cut.
  constexpr uint32_t RESULTS = 20000, SEGMENTS = 10000;
  std::map<uint32_t, Numbers> readers;
  for (uint32_t n = 1; n <= RESULTS; n++) {
    for (uint32_t k = 0; k < 4; k++) {
      uint32_t s = 1 + (n * 7 + k * 2503) % SEGMENTS;
      owner.reads[n].push_back(s);
      readers[s].push_back(n);
    }
    ASSERT_TRUE(owner.Register(n, 1));
  }
  ASSERT_GT(size_t(RESULTS) * 4, Depend_ReadsMap::CUTAT);
  for (uint32_t changed : {17u, 9999u, 17u}) {
    Depend::PrimaryChanged(changed);
    Settle();
    Numbers want;
    // A reader recalculated once reads the segment again and is found again.
    for (uint32_t n : readers[changed])
      if (std::find(want.begin(), want.end(), n) == want.end()) want.push_back(n);
    EXPECT_EQ(Sorted(owner.Numbers()), Sorted(want)) << "segment " << changed;
    owner.calls.clear();
  }
}

}  // namespace
