// Re-reading what changed on screen: 10,000 instances, each reading one
// stored value of its own; one value changes. The framework re-reads the one
// instance that read it (the engine's call-back postpones its record)
// against re-reading every instance (UpdateAll), the cost of a display that
// does not track its reads.
#include "render/visual.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "events/depend.h"
#include "main/run.h"
#include "objects/conholdr.h"
#include "objects/freeco.h"
#include "objects/nulcolum.h"
#include "persist/store.h"
#include "render/key.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/permanco.h"
#include "type/change.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/setup.h"
#include "util/timer.h"

namespace {

constexpr Natural INSTANCES = 10000;

class Reader : public Visual_Instance {
 public:
  Reader(Visual_Foundry& f, const Recno_Ref& r, ColumnRunTime_Base& column)
      : Visual_Instance(f, r), column(column) {}
  void Update() override {
    Recno_Ref v = Get(column);
    value = v ? v->GetNatural() : 0;
    reads++;
  }
  bool Consume(const Key&, bool) override { return true; }
  ColumnRunTime_Base& column;
  Natural value = 0;
  static inline uint64_t reads = 0;
};

// A data file in a directory of its own, the engine, a stored column of
// naturals and a foundry with one reader per record.
class Screen {
 public:
  Screen() {
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<400>::Started()) FastMemory<400>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
    char pattern[] = "/tmp/vyl-bench-visual-XXXXXX";
    dir = mkdtemp(pattern);
    Setup::SetWorkingDirectory(dir);
    Run::PutVersion(78);
    Timer::Setup();
    Persistent::Setup();
    Depend::Setup();
    Depend::Start();
    Guid::Setup();
    Guid::Start();
    frame = std::make_unique<AutoUnlocker<String>>();
    naturals = new ConstantHolder();
    deflt = new NullColumn(Re<Holder>(*naturals), Re<Holder>(*naturals), "Value_Default");
    column = new FreeColumn(Re<Column>(*deflt), "Value");
    rt = column->RunTime().Get();
    for (Natural r = 1; r <= INSTANCES; r++) Write(r, r);
    Settle();
    foundry = new Visual_Foundry(*naturals->RunTime(), "ROW", false);
    for (Natural r = 1; r <= INSTANCES; r++) readers.push_back(new Reader(*foundry, N(r), *rt));
    foundry->UpdateAll();
    Show();
  }
  ~Screen() {
    for (Reader* r : readers) delete r;
    foundry->BeforeFlush();
    delete foundry;
    delete rt;
    if (deflt->RunTimeCount()) delete deflt->RunTime().Get();
    if (naturals->RunTimeCount()) delete naturals->RunTime().Get();
    delete column;
    delete deflt;
    delete naturals;
    frame.reset();
    Guid::Stop();
    Guid::Shutdown();
    Depend::Stop();
    Depend::Flush();
    Depend::AfterFlush(0);
    Depend::Shutdown();
    // The record value cache lives in the general pool emptied below.
    Recno::Reset();
    Persistent::Shutdown(true);
    FastMemory<0>::Stop();
    FastMemory<0>::Start();
    std::filesystem::remove_all(dir);
  }

  Recno_Ref N(Natural n) { return naturals->RunTime()->CreateNatural(n); }
  void Write(Natural record, Natural value) {
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, N(value));
    rt->Apply(N(record), version, change);
  }
  // The engine's recalculation until it is idle.
  static void Settle() {
    while (Depend::Step(0)) {
    }
  }
  // Display steps until nothing is postponed.
  void Show() {
    while (!foundry->Empty()) {
      Run::ResetStepTime();
      foundry->Step();
    }
  }

  std::string dir;
  std::unique_ptr<AutoUnlocker<String>> frame;
  Holder* naturals = nullptr;
  Column* deflt = nullptr;
  Column* column = nullptr;
  ColumnRunTime* rt = nullptr;
  Visual_Foundry* foundry = nullptr;
  std::vector<Reader*> readers;
};

// One stored value changes and the display steps re-read: the engine finds
// its one reader, or, with all, every instance is re-read.
void Change(benchmark::State& state, bool all) {
  Screen screen;
  Natural next = INSTANCES + 1;
  uint64_t before = Reader::reads;
  for (auto _ : state) {
    screen.Write(4711, next++);
    Screen::Settle();
    if (all) screen.foundry->UpdateAll();
    screen.Show();
  }
  if (screen.readers[4710]->value != next - 1) state.SkipWithError("the changed value was not read");
  state.counters["rereads"] =
      benchmark::Counter(double(Reader::reads - before), benchmark::Counter::kAvgIterations);
}
void ChangedOnly(benchmark::State& state) { Change(state, false); }
void UpdateAll(benchmark::State& state) { Change(state, true); }

BENCHMARK(ChangedOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
