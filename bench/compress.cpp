// Holder values through one compression context: a million numbers or
// 20-byte strings sent and received plain and against the move-to-front
// lists, drawn from 16, 255 and 1,000 distinct values (uniform or skewed
// towards a few), and the worst case of every value found at position 254.
// Counters: bytes per value; the time of an iteration covers sending and
// receiving all of them.
#include "connect/compress.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/numberho.h"
#include "runtime/stringho.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "benchdir.h"

namespace {

const int kValues = BenchSize(1000000, 10000);

// An append-only buffer that is read back from the front.
class Buffer : public Readable, public Writable {
 public:
  std::vector<uint8_t> bytes;
  size_t offset = 0;
  void ReadMem(void* destination, int length) override {
    std::memcpy(destination, bytes.data() + offset, size_t(length));
    offset += size_t(length);
  }
  void WriteMem(const void* source, int length) override {
    auto* p = static_cast<const uint8_t*>(source);
    bytes.insert(bytes.end(), p, p + length);
  }
};

enum Spread { UNIFORM = 0, SKEWED = 1, WORST = 2 };

struct Setup {
  Setup() {
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<400>::Started()) FastMemory<400>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
  }
};

// The positions into the distinct values, in sending order.
std::vector<uint32_t> Sequence(int distinct, Spread spread) {
  std::vector<uint32_t> order(kValues);
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < kValues; i++) {
    if (spread == WORST) {
      order[i] = uint32_t(i % distinct);  // 255 values in turn: each is the oldest
    } else if (spread == SKEWED) {
      double x = u(rng);
      order[i] = uint32_t(distinct * x * x * x);
    } else {
      order[i] = uint32_t(rng() % uint32_t(distinct));
    }
  }
  return order;
}

template <class Adaptor>
void Run(benchmark::State& state, bool strings) {
  static Setup setup;
  AutoUnlocker<String> frame;
  int distinct = int(state.range(0));
  Spread spread = Spread(state.range(1));
  bool compress = state.range(2) != 0;
  Adaptor holder;
  std::vector<Recno_Ref> values;
  for (int i = 0; i < distinct; i++) {
    if (strings) {
      char text[21];
      snprintf(text, sizeof text, "value-%014d", i * 7919);
      values.push_back(holder.CreateString(String(text, 20)));
    } else {
      values.push_back(holder.CreateNumber(Number(int64_t(i) * 1234567 + 1, true)));
    }
  }
  std::vector<uint32_t> order = Sequence(distinct, spread);
  HolderRunTime_Communicator& c = holder.GetCommunicator();
  Buffer wire;
  wire.bytes.reserve(size_t(kValues) * (strings ? 25 : 9));
  size_t sent = 0;
  for (auto _ : state) {
    FastMemory_Pool pool;
    Compressable_Context* sender = Compressable_Context::Create(pool, 1, 0);
    Compressable_Context* receiver = Compressable_Context::Create(pool, 1, 0);
    wire.bytes.clear();
    wire.offset = 0;
    for (uint32_t i : order) c.SendRecno(*sender, compress, values[i], wire);
    Recno_CloneContext clone;
    for (int i = 0; i < kValues; i++) {
      Recno_Ref r = c.ReceiveRecno(*receiver, compress, wire, clone);
      benchmark::DoNotOptimize(r.ref);
      clone.cloned.clear();
    }
    sent = wire.bytes.size();
    sender->Destroy();
    receiver->Destroy();
  }
  state.counters["bytes_per_value"] = double(sent) / kValues;
}

void BM_Numbers(benchmark::State& state) { Run<NumberHolder_Adaptor>(state, false); }
void BM_Strings(benchmark::State& state) { Run<StringHolder_Adaptor>(state, true); }

void Arguments(benchmark::internal::Benchmark* b) {
  for (int compress : {0, 1}) {
    for (int distinct : {16, 255, 1000})
      for (int spread : {UNIFORM, SKEWED}) b->Args({distinct, spread, compress});
    b->Args({255, WORST, compress});
  }
  b->ArgNames({"distinct", "skewed", "compress"})->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
}

BENCHMARK(BM_Numbers)->Apply(Arguments);
BENCHMARK(BM_Strings)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
