// Change notices over a registration holding n filed entries (three
// dependency numbers each, spread over 1 to 10n): one answer filed and one
// notice forgetting it (a cycle), a notice of 100 ranges that name nothing
// filed, and, as the baseline the ranges' jumps avoid, one walk over every
// key of the registration.
// Counters: cycles, notices or keys per second.
#include "connect/forget.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <vector>

#include "connect/compress.h"
#include "connect/forgetco.h"
#include "connect/protocol.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "runtime/conholdr_e.h"
#include "runtime/recnogen.h"
#include "storeworld.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "wireword.h"

namespace {

class Reader : public Forgetable_Readable {
 public:
  Reader() : Forgetable_Readable("BENCH") {}
  void Forget(const Recno_Ref&) override { forgotten++; }
  Recno_Ref ReadInstance(Readable& in) override {
    Natural n = 0;
    in.Read(n);
    return Instance(n);
  }
  static Recno_Ref Instance(Natural n) {
    return Recno_Generic<ConstantHolder_Value>::Create(ConstantHolder_Value(n));
  }
  size_t forgotten = 0;
};

QByteArray Words(const std::vector<Natural>& words) {
  QByteArray bytes;
  for (Natural w : words) bytes += BenchWire_Word(w);
  return bytes;
}

// A fresh data file with the engine and one reader, n entries filed.
struct World {
  std::unique_ptr<Reader> reader;
  FastMemory_Pool pool;
  Compressable_Context* context = nullptr;

  explicit World(Natural n) {
    BenchStore_Start("forget", 5);
    Protocol_::Setup();
    reader = std::make_unique<Reader>();
    context = Compressable_Context::Create(pool, 1, 0);
    for (Natural i = 1; i <= n; i++) File(i, {10 * i - 9, 10 * i - 5, 10 * i});
  }
  ~World() {
    context->Destroy();
    reader.reset();
    Protocol_::Shutdown();
    Alarm::Stop();
    Persistent::Shutdown(true);
  }
  void File(Natural instance, const std::vector<Natural>& numbers) {
    AutoUnlocker<String> frame;
    std::vector<Natural> words = numbers;
    words.push_back(0);
    QByteArray bytes = Words(words);
    ReadToken in(bytes.constData(), int(bytes.size()));
    Forgetable_Readable::ReadDependencies(in);
    reader->Save(Reader::Instance(instance), 1, 0);
  }
  void Notice(const std::vector<Natural>& words) {
    AutoUnlocker<String> frame;
    QByteArray bytes = Words(words);
    ReadToken in(bytes.constData(), int(bytes.size()));
    Recno_Ref a, b;
    Natural version = 0;
    static_cast<Communicable_Readable*>(Forgetable_consumer)->Read(*context, false, in, false, a, version, b);
  }
};

void BM_FileAndForget(benchmark::State& state) {
  Natural n = Natural(state.range(0));
  World world(n);
  Natural number = 10 * n + 1;
  for (auto _ : state) {
    world.File(1, {number + 1, number + 3});
    world.Notice({1, number + 3, number + 3, 7});
    number += 10;
  }
  if (world.reader->forgotten != size_t(state.iterations())) state.SkipWithError("a cycle did not forget");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileAndForget)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// 100 ranges inside the gaps between filed numbers: every range costs a jump.
void BM_NoticeOfRangesNamingNothing(benchmark::State& state) {
  Natural n = Natural(state.range(0));
  World world(n);
  std::vector<Natural> words = {100};
  for (Natural i = 0; i < 100; i++) {
    Natural at = 10 * (i * (n / 100) + 1) - 8;  // between 10k - 9 and 10k - 5
    words.push_back(at);
    words.push_back(at + 2);
  }
  words.push_back(7);
  for (auto _ : state) world.Notice(words);
  if (world.reader->forgotten != 0) state.SkipWithError("a notice forgot");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoticeOfRangesNamingNothing)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The baseline: every key of the registration walked once.
void BM_WalkEveryKey(benchmark::State& state) {
  Natural n = Natural(state.range(0));
  World world(n);
  size_t keys = 0;
  for (auto _ : state) {
    Store_Item item;
    Record_Natural3 key(0, 0, 0);
    for (bool found = Forgetable_consumer->dependencies.Near(item, key); found;
         found = Forgetable_consumer->dependencies.Next(item, key))
      keys++;
    Forgetable_consumer->dependencies.Release(item);
  }
  state.SetItemsProcessed(int64_t(keys));
}
BENCHMARK(BM_WalkEveryKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
