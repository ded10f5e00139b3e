// Invalidating one changed segment and recalculating its readers, in a graph
// of ten readers and in a graph of a million readers of which the same ten
// read the changed segment: the work must follow the ten, not the million.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "events/depend.h"
#include "main/run.h"
#include "persist/store.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"

namespace {

constexpr uint32_t READERS_PER_SEGMENT = 10;
constexpr Depend_PrimarySegment CHANGED = 1;

// Reader i reads segment 1 + i / 10: ten readers to a segment.
class Readers : public Depend {
 public:
  bool Recalculate(Instance& instance, Mark&, unsigned&, uint32_t) override {
    SegmentRead(1 + instance.number / READERS_PER_SEGMENT);
    recalculated++;
    return false;
  }
  uint64_t recalculated = 0;
};

// A data file in a directory of its own and a running engine.
class Engine {
 public:
  Engine() {
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
    std::string pattern = BenchTempPattern("vyl-bench-depend-");
    dir = mkdtemp(pattern.data());
    Setup::SetWorkingDirectory(dir);
    Run::PutVersion(77);
    Timer::Setup();
    Persistent::Setup();
    Depend::Setup();
    Depend::Start();
  }
  // A commit discards what the engine kept; the general pool is emptied.
  ~Engine() {
    Depend::Flush();
    Depend::AfterFlush(0);
    Depend::Shutdown();
    Persistent::Shutdown(true);
    FastMemory<0>::Stop();
    FastMemory<0>::Start();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
};

void Invalidate(benchmark::State& state) {
  const uint32_t readers = uint32_t(state.range(0));
  Engine engine;
  AutoUnlocker<String> frame;
  Readers owner;
  for (uint32_t i = 0; i < readers; i++) {
    Depend::Mark mark = Depend::ActiveStep();
    Depend::SegmentRead(1 + i / READERS_PER_SEGMENT);
    owner.PutSecondary(Depend::Instance{i, &owner}, mark, 1, 0);
  }
  for (auto _ : state) {
    Depend::PrimaryChanged(CHANGED);
    while (Depend::Step(0)) {
    }
  }
  if (owner.recalculated != state.iterations() * READERS_PER_SEGMENT)
    state.SkipWithError("the changed segment's readers were not recalculated exactly once");
  state.counters["readers"] = readers;
  state.counters["recalculated"] = benchmark::Counter(double(owner.recalculated), benchmark::Counter::kAvgIterations);
}

BENCHMARK(Invalidate)->Arg(10)->Arg(1000000)->Iterations(BenchIterations(20000))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
