// A randomised model of the dependency engine in use: a random graph of
// derived results over random segments, some read directly, some through
// cached group values, each result kept in an output segment that results
// of higher levels read. After random writes, steps cut at random points by
// the time boxes and the time slice, and commits, every result must equal a
// recomputation from scratch, and no result may have been recomputed when
// nothing it read had been written since its last computation.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "events/depend.h"
#include "events/dependfix.h"
#include "type/recnoval.h"
#include "util/timer.h"

namespace {

constexpr uint32_t RAW = 40;      // raw segments 1 .. RAW
constexpr uint32_t GROUPS = 6;    // cached values over raw segments
constexpr unsigned LEVELS = 4;    // results have levels 1 .. LEVELS
constexpr uint32_t RESULTS = 60;  // outputs are segments RAW + 1 + i

uint64_t Mix(uint64_t acc, uint64_t v) { return acc * 1000003u + v + 7; }

class Model : public Depend {
 public:
  struct Result {
    unsigned level = 1;
    std::vector<uint32_t> inputs;  // raw segments and outputs of lower levels
    std::vector<uint32_t> groups;
    uint32_t output = 0;
    uint64_t value = 0;
    std::map<uint32_t, uint64_t> seen;  // segment -> its version at the last complete computation
  };

  explicit Model(uint32_t seed) : rng(seed) {
    for (uint32_t s = 1; s <= RAW; s++) data[s] = rng() % 5;
    for (auto& g : groupsegments) {
      size_t n = 1 + rng() % 4;
      for (size_t i = 0; i < n; i++) g.push_back(1 + rng() % RAW);
    }
    results.resize(RESULTS);
    for (uint32_t i = 0; i < RESULTS; i++) {
      Result& r = results[i];
      r.level = 1 + rng() % LEVELS;
      r.output = RAW + 1 + i;
    }
    for (uint32_t i = 0; i < RESULTS; i++) {
      Result& r = results[i];
      size_t n = 1 + rng() % 4;
      for (size_t k = 0; k < n; k++) {
        uint32_t j = rng() % RESULTS;
        if (rng() % 2 && results[j].level < r.level) r.inputs.push_back(results[j].output);
        else r.inputs.push_back(1 + rng() % RAW);
      }
      if (rng() % 3 == 0) r.groups.push_back(rng() % GROUPS);
    }
  }

  // Computes every result as the readers would on first use, lowest level
  // first; the outputs a level writes are processed before the next level
  // reads them, as the main loop does between steps.
  void RegisterAll() {
    for (unsigned level = 1; level <= LEVELS; level++) {
      for (uint32_t i = 0; i < RESULTS; i++) {
        if (results[i].level != level) continue;
        Mark mark = ActiveStep();
        Compute(i);
        ASSERT_TRUE(PutSecondary(Instance{i, this}, mark, level, 0));
      }
      ASSERT_TRUE(Empty());
    }
  }

  void Write(uint32_t segment, uint64_t value) {
    data[segment] = value;
    version[segment]++;
    PrimaryChanged(segment);
  }

  bool Recalculate(Instance& instance, Mark&, unsigned&, uint32_t) override {
    uint32_t i = instance.number;
    Result& r = results[i];
    recalculated++;
    bool changed = false;
    for (auto& [segment, v] : r.seen) changed |= version[segment] != v;
    if (!changed) needless++;
    if (rng() % 8 == 0) {
      // The time slice runs out half way: the result stays pending.
      for (size_t k = 0; k < r.inputs.size() / 2 + 1; k++) SegmentRead(r.inputs[k]);
      Timer::CheckOff();
      clock->Advance(rng() % 40);
      return false;
    }
    Compute(i);
    clock->Advance(rng() % 40);
    return false;
  }

  // Every result against a computation from the raw data alone.
  void Check(const char* when) {
    std::vector<uint64_t> scratch(RESULTS);
    std::map<uint32_t, uint64_t> values;
    for (uint32_t s = 1; s <= RAW; s++) values[s] = data[s];
    for (unsigned level = 1; level <= LEVELS; level++)
      for (uint32_t i = 0; i < RESULTS; i++) {
        if (results[i].level != level) continue;
        scratch[i] = Evaluate(results[i], [&](uint32_t s) { return values.at(s); });
        values[results[i].output] = scratch[i];
      }
    for (uint32_t i = 0; i < RESULTS; i++) {
      ASSERT_EQ(results[i].value, scratch[i]) << when << ": result " << i;
      ASSERT_EQ(data[results[i].output], scratch[i]) << when << ": output of " << i;
    }
  }

  std::mt19937 rng;
  FakeClock* clock = nullptr;
  std::map<uint32_t, uint64_t> data;
  std::map<uint32_t, uint64_t> version;
  std::vector<uint32_t> groupsegments[GROUPS];
  Recno_ValueUser groupusers[GROUPS];
  std::vector<Result> results;
  int recalculated = 0;
  int needless = 0;

 private:
  template <class Value>
  uint64_t Evaluate(const Result& r, Value value) {
    uint64_t acc = 1;
    for (uint32_t s : r.inputs) acc = Mix(acc, value(s));
    for (uint32_t g : r.groups) {
      uint64_t sum = 0;
      for (uint32_t s : groupsegments[g]) sum += value(s);
      acc = Mix(acc, sum % 4000 + 2);
    }
    return acc;
  }

  // A group's value through the record value cache.
  uint64_t Group(uint32_t g) {
    Recno_ValueGetter getter(groupusers[g], Recno_Ref());
    Level level;
    Recno_Value cached = getter.GetValue(level);
    if (!cached.IsNone()) return cached.GetCode();
    uint64_t sum = 0;
    for (uint32_t s : groupsegments[g]) {
      SegmentRead(s);
      sum += data[s];
    }
    uint64_t v = sum % 4000 + 2;
    getter.ReplaceValue(Recno_Value::Code(v), 1, Level(1));
    return v;
  }

  void Compute(uint32_t i) {
    Result& r = results[i];
    r.seen.clear();
    for (uint32_t s : r.inputs) r.seen[s] = version[s];
    for (uint32_t g : r.groups)
      for (uint32_t s : groupsegments[g]) r.seen[s] = version[s];
    uint64_t acc = 1;
    for (uint32_t s : r.inputs) {
      SegmentRead(s);
      acc = Mix(acc, data[s]);
    }
    for (uint32_t g : r.groups) acc = Mix(acc, Group(g));
    r.value = acc;
    if (data[r.output] != acc) Write(r.output, acc);
  }
};

class DependModelTest : public DependTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(DependModelTest, ResultsMatchARecomputationAndNothingIsRecomputedNeedlessly) {
  Model model(GetParam());
  model.clock = &clock;
  model.RegisterAll();
  while (Depend::Step(0)) {
  }
  model.Check("after registration");
  int steps = 0;
  for (int round = 0; round < 60; round++) {
    int writes = 1 + model.rng() % 5;
    for (int w = 0; w < writes; w++) model.Write(1 + model.rng() % RAW, model.rng() % 5);
    int n = 0;
    while (Depend::Step(0)) {
      ASSERT_LT(++n, 10000) << "recalculation never completes";
      steps++;
    }
    model.Check("after steps");
    if (model.rng() % 10 == 0) {
      // A commit forgets every registration; the readers compute again.
      Commit();
      for (auto& r : model.results) r.seen.clear();
      model.RegisterAll();
      while (Depend::Step(0)) {
      }
      model.Check("after a commit");
    }
  }
  EXPECT_EQ(model.needless, 0);
  EXPECT_GT(model.recalculated, 100);
  EXPECT_GT(steps, 60);  // the time boxes did cut recalculation into several steps
}

INSTANTIATE_TEST_SUITE_P(Seeds, DependModelTest, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
