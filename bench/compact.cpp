// Compact integers against a signed LEB128 varint: encoding and decoding a
// buffer of values whose sizes follow what bytecode and store keys hold
// (mostly small, some medium, a few large).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "util/compact.h"

namespace {

constexpr int VALUES = 4096;

std::vector<int64_t> Values(bool wide) {
  std::mt19937_64 random(42);
  std::vector<int64_t> v;
  for (int i = 0; i < VALUES; ++i) {
    unsigned pick = random() % 100;
    int64_t x = pick < 70 ? (int64_t)(random() % 128)                 // one byte
                : pick < 90 ? (int64_t)(random() % 16000) - 8000       // two bytes
                : pick < 97 ? (int64_t)(random() % 8000000) - 4000000  // four bytes
                            : (int64_t)random();                        // the rest
    v.push_back(wide ? x : (int64_t)(int32_t)x);
  }
  return v;
}

unsigned char* Leb128(unsigned char* p, int64_t value) {
  for (;;) {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    bool done = (value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40));
    *p++ = done ? byte : byte | 0x80;
    if (done) return p;
  }
}

int64_t ReadLeb128(const unsigned char*& p) {
  int64_t result = 0;
  int shift = 0;
  unsigned char byte;
  do {
    byte = *p++;
    result |= (int64_t)(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (shift < 64 && (byte & 0x40)) result |= -(INT64_C(1) << shift);
  return result;
}

void BM_CompactWrite32(benchmark::State& state) {
  std::vector<int64_t> values = Values(false);
  std::vector<unsigned char> buffer(VALUES * 5);
  for (auto _ : state) {
    unsigned char* p = buffer.data();
    for (int64_t v : values) p = Compact::Write(p, (int32_t)v);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
}

void BM_CompactRead32(benchmark::State& state) {
  std::vector<int64_t> values = Values(false);
  std::vector<unsigned char> buffer(VALUES * 5);
  unsigned char* end = buffer.data();
  for (int64_t v : values) end = Compact::Write(end, (int32_t)v);
  for (auto _ : state) {
    const unsigned char* p = buffer.data();
    int64_t sum = 0;
    while (p < end) {
      int count;
      sum += Compact::Read(p, end, count);
      p += count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
  state.counters["bytes/value"] = (double)(end - buffer.data()) / VALUES;
}

void BM_CompactWrite64(benchmark::State& state) {
  std::vector<int64_t> values = Values(true);
  std::vector<unsigned char> buffer(VALUES * 9);
  for (auto _ : state) {
    unsigned char* p = buffer.data();
    for (int64_t v : values) p = Compact::WriteLL(p, v);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
}

void BM_CompactRead64(benchmark::State& state) {
  std::vector<int64_t> values = Values(true);
  std::vector<unsigned char> buffer(VALUES * 9);
  unsigned char* end = buffer.data();
  for (int64_t v : values) end = Compact::WriteLL(end, v);
  for (auto _ : state) {
    const unsigned char* p = buffer.data();
    int64_t sum = 0;
    while (p < end) {
      int count;
      sum += Compact::ReadLL(p, end, count);
      p += count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
  state.counters["bytes/value"] = (double)(end - buffer.data()) / VALUES;
}

void BM_Leb128Write(benchmark::State& state) {
  std::vector<int64_t> values = Values(state.range(0) == 64);
  std::vector<unsigned char> buffer(VALUES * 10);
  for (auto _ : state) {
    unsigned char* p = buffer.data();
    for (int64_t v : values) p = Leb128(p, v);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
}

void BM_Leb128Read(benchmark::State& state) {
  std::vector<int64_t> values = Values(state.range(0) == 64);
  std::vector<unsigned char> buffer(VALUES * 10);
  unsigned char* end = buffer.data();
  for (int64_t v : values) end = Leb128(end, v);
  for (auto _ : state) {
    const unsigned char* p = buffer.data();
    int64_t sum = 0;
    while (p < end) sum += ReadLeb128(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
  state.counters["bytes/value"] = (double)(end - buffer.data()) / VALUES;
}

BENCHMARK(BM_CompactWrite32);
BENCHMARK(BM_CompactRead32);
BENCHMARK(BM_Leb128Write)->Arg(32);
BENCHMARK(BM_Leb128Read)->Arg(32);
BENCHMARK(BM_CompactWrite64);
BENCHMARK(BM_CompactRead64);
BENCHMARK(BM_Leb128Write)->Arg(64);
BENCHMARK(BM_Leb128Read)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
