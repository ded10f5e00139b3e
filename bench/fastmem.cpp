// Allocation and release in the general pool against the C library's malloc:
// last-in-first-out batches and random mixes of blocks of 8 to 4,096 bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "util/fastmem.h"

namespace {

using Pool = FastMemory<0>;

constexpr size_t BATCH = 1000;  // blocks per LIFO batch
constexpr size_t LIVE = 4096;   // slots of the random mix
constexpr size_t OPS = 100000;  // operations of the random mix

// Sizes from 8 to 4,096 bytes, evenly spread over the powers of two so that
// small blocks are as common as in real use.
std::vector<size_t> Sizes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> exponent(3.0, 12.0);
  std::vector<size_t> sizes(count);
  for (size_t& s : sizes) s = size_t(std::exp2(exponent(random)));
  return sizes;
}

struct Malloc {
  static void* Get(size_t size) { return malloc(size); }
  static void Put(void* p, size_t) { free(p); }
};

struct General {
  static void* Get(size_t size) { return Pool::Allocate(size); }
  static void Put(void* p, size_t size) { Pool::Deallocate(p, size); }
};

// A batch of blocks taken and given back in reverse order.
template <class A>
void Lifo(benchmark::State& state) {
  std::vector<size_t> sizes = Sizes(BATCH, 1);
  std::vector<void*> blocks(BATCH);
  for (auto _ : state) {
    for (size_t i = 0; i < BATCH; i++) {
      blocks[i] = A::Get(sizes[i]);
      static_cast<char*>(blocks[i])[0] = char(i);
    }
    for (size_t i = BATCH; i-- > 0;) A::Put(blocks[i], sizes[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BATCH * 2);
}

// Random slots: an empty slot gets a block, a full one gives its block back.
template <class A>
void Mix(benchmark::State& state) {
  std::mt19937 random(2);
  std::uniform_int_distribution<size_t> pick(0, LIVE - 1);
  std::vector<size_t> slots(OPS);
  for (size_t& s : slots) s = pick(random);
  std::vector<size_t> sizes = Sizes(OPS, 3);
  std::vector<void*> blocks(LIVE, nullptr);
  std::vector<size_t> held(LIVE, 0);
  for (auto _ : state) {
    for (size_t k = 0; k < OPS; k++) {
      size_t s = slots[k];
      if (blocks[s]) {
        A::Put(blocks[s], held[s]);
        blocks[s] = nullptr;
      } else {
        held[s] = sizes[k];
        blocks[s] = A::Get(held[s]);
        static_cast<char*>(blocks[s])[0] = char(k);
      }
    }
    for (size_t s = 0; s < LIVE; s++)
      if (blocks[s]) {
        A::Put(blocks[s], held[s]);
        blocks[s] = nullptr;
      }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * OPS);
}

// One size class over and over: the free list's best case.
template <class A>
void Same32(benchmark::State& state) {
  std::vector<void*> blocks(BATCH);
  for (auto _ : state) {
    for (size_t i = 0; i < BATCH; i++) blocks[i] = A::Get(32);
    for (size_t i = 0; i < BATCH; i++) A::Put(blocks[i], 32);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BATCH * 2);
}

BENCHMARK(Lifo<Malloc>)->Name("Lifo/malloc");
BENCHMARK(Lifo<General>)->Name("Lifo/FastMemory");
BENCHMARK(Mix<Malloc>)->Name("RandomMix/malloc");
BENCHMARK(Mix<General>)->Name("RandomMix/FastMemory");
BENCHMARK(Same32<Malloc>)->Name("Same32/malloc");
BENCHMARK(Same32<General>)->Name("Same32/FastMemory");

}  // namespace

int main(int argc, char** argv) {
  FastMemory<100>::Start();
  Pool::Start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
