// Durability costs: an all-or-nothing write of the data file (side file,
// then pages in place) against a plain pwrite + fdatasync of the same pages,
// for 1 to 100,000 dirty pages, contiguous and scattered (every other page);
// one commit against the size of the general pool; one journalled change
// against a plain write of the same line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "benchdir.h"
#include "events/depend.h"
#include "main/run.h"
#include "main/runstate.h"
#include "objects/object.h"
#include "persist/store.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/fastmem.h"
#include "util/fastmem_arena.h"
#include "util/guid.h"
#include "util/setup.h"
#include "util/timer.h"

namespace {

// A store and dependency engine without a program: enough for a commit.
void StartShell() {
  static bool started = [] {
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<400>::Started()) FastMemory<400>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
    Setup::SetWorkingDirectory(BenchDirectory());
    Run_ResetState();
    Run::PutVersion(77);
    Timer::Setup();
    Object::StopConstruction();
    Persistent::Setup();
    Guid::Setup();
    Depend::Setup();
    Depend::Start();
    Run::InstallHooks();
    return true;
  }();
  (void)started;
}

constexpr uint64_t PAGE = FASTMEMORY_PAGE;

// A data file large enough for 100,000 scattered pages (100 in smoke mode).
FastMemory_Shared& Arena() {
  static FastMemory_Shared* arena = [] {
    StartShell();  // the data file's growth step is the store's
    auto* a = new FastMemory_Shared();
    a->Init("primary.0000000001.mem");
    a->Allocate(BenchSize<uint64_t>(900, 8) * 1048576ull);
    a->Commit(false);
    return a;
  }();
  return *arena;
}

void MarkPages(FastMemory_Shared& a, int64_t pages, bool scattered) {
  for (int64_t i = 0; i < pages; i++) {
    char* p = static_cast<char*>(a.At((1 + uint64_t(i) * (scattered ? 2 : 1)) * PAGE));
    a.PrepareForWrite(p, 1);
    p[0]++;
  }
}

void BM_CommitAllOrNothing(benchmark::State& state) {
  FastMemory_Shared& a = Arena();
  for (auto _ : state) {
    state.PauseTiming();
    MarkPages(a, state.range(0), state.range(1) != 0);
    state.ResumeTiming();
    a.Commit(true);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(PAGE));
}

// The same pages with pwrite, one run at a time, and one fdatasync.
void BM_PlainPwriteFsync(benchmark::State& state) {
  FastMemory_Shared& a = Arena();
  int fd = open("plain.mem", O_RDWR | O_CREAT, 0600);
  bool scattered = state.range(1) != 0;
  int64_t pages = state.range(0);
  for (auto _ : state) {
    if (scattered) {
      for (int64_t i = 0; i < pages; i++) {
        uint64_t at = (1 + uint64_t(i) * 2) * PAGE;
        if (pwrite(fd, a.At(at), PAGE, off_t(at)) != ssize_t(PAGE)) abort();
      }
    } else {
      uint64_t size = uint64_t(pages) * PAGE;
      for (uint64_t done = 0; done < size;) {
        ssize_t w = pwrite(fd, static_cast<char*>(a.At(PAGE)) + done, size - done, off_t(PAGE + done));
        if (w <= 0) abort();
        done += uint64_t(w);
      }
    }
    fdatasync(fd);
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * pages * int64_t(PAGE));
}

void SyncArgs(benchmark::internal::Benchmark* b) {
  for (int scattered : {0, 1})
    for (int pages : {1, 100, 10000, 100000})
      if (pages <= BenchSize(100000, 100)) b->Args({pages, scattered});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(3));
}
BENCHMARK(BM_CommitAllOrNothing)->Apply(SyncArgs);
BENCHMARK(BM_PlainPwriteFsync)->Apply(SyncArgs);

// One commit with the general pool holding range(0) MB.
void BM_Flush(benchmark::State& state) {
  StartShell();
  for (auto _ : state) {
    state.PauseTiming();
    for (int64_t i = 0; i < state.range(0) * 16; i++) FastMemory<0>::Allocate(65536);
    state.ResumeTiming();
    Run::Flush();
  }
}
BENCHMARK(BM_Flush)->Apply([](benchmark::internal::Benchmark* b) {
  for (int mb : {0, 16, 256, 1024})
    if (mb <= BenchSize(1024, 16)) b->Arg(mb);
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
});

class Column : public Exim {
 public:
  Column() : Exim("Price") {}
  bool IsFree() override { return true; }
};

// One change through the journal: an action of one change, its line
// written at the action's end, as the shell does.
void BM_JournalledChange(benchmark::State& state) {
  StartShell();
  static Column column;
  static char buffer[1 << 20];
  FILE* journal = fopen("journal.qvd", "w");
  setvbuf(journal, buffer, _IOFBF, sizeof buffer);
  Exim::StartExportTo(journal);
  AutoUnlocker<String> frame;
  String value("red apple");
  Natural key = 0;
  for (auto _ : state) {
    Exim_Value record, field;
    record.Append(Exim_BasicValue(++key));
    field.Append(Exim_BasicValue(value));
    column.ExportValue(record, field);
    fflush(journal);
  }
  Exim::StopExportTo(journal);
  fclose(journal);
}
BENCHMARK(BM_JournalledChange);

// The same line written with one write call.
void BM_PlainLineWrite(benchmark::State& state) {
  BenchDirectory();
  int fd = open("plain.qvd", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char line[64];
  unsigned key = 0;
  for (auto _ : state) {
    int n = snprintf(line, sizeof line, "Price; C; %10u; \"red%%20apple\"\n", ++key);
    if (write(fd, line, size_t(n)) != n) abort();
  }
  close(fd);
}
BENCHMARK(BM_PlainLineWrite);

}  // namespace

BENCHMARK_MAIN();
