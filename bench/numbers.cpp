// Fixed-point numbers per operation: products, quotients and the canonical
// text against plain 64-bit integer arithmetic and std::to_chars.
#include "type/numbers.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

#include "util/autounlo.h"
#include "util/fastmem.h"

namespace {

constexpr size_t COUNT = 1024;

// Raw values of every size up to 10^12, both signs, none zero.
std::vector<int64_t> Raws(uint32_t seed) {
  std::mt19937_64 random(seed);
  std::vector<int64_t> raws(COUNT);
  for (int64_t& r : raws) {
    int64_t limit = 1;
    for (int digits = int(random() % 13) + 6; digits > 0; --digits) limit *= 10;
    r = int64_t(random() % uint64_t(limit)) + 1;
    if (random() & 1) r = -r;
  }
  return raws;
}

std::vector<Number> Numbers(uint32_t seed) {
  std::vector<Number> numbers;
  for (int64_t r : Raws(seed)) numbers.push_back(Number(r, true));
  return numbers;
}

void BM_NumberMult(benchmark::State& state) {
  auto a = Numbers(1), b = Numbers(2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Number::Mult(a[i], b[i]));
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_NumberMult);

void BM_Int64Mult(benchmark::State& state) {
  auto a = Raws(1), b = Raws(2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a[i] * b[i]);
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_Int64Mult);

void BM_NumberDiv(benchmark::State& state) {
  auto a = Numbers(1), b = Numbers(2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Number::Div(a[i], b[i]));
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_NumberDiv);

void BM_Int64Div(benchmark::State& state) {
  auto a = Raws(1), b = Raws(2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a[i] / b[i]);
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_Int64Div);

void BM_NumberRepresentTo(benchmark::State& state) {
  auto a = Numbers(3);
  char buffer[Number::REPRESENTBUFFER];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a[i].RepresentTo(buffer));
    benchmark::ClobberMemory();
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_NumberRepresentTo);

// The canonical text as a String: the text plus a block of the general pool.
void BM_NumberRepresent(benchmark::State& state) {
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
  auto a = Numbers(3);
  size_t i = 0;
  for (auto _ : state) {
    AutoUnlocker<String> frame;
    benchmark::DoNotOptimize(a[i].Represent().Str());
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_NumberRepresent);

void BM_ToCharsInt64(benchmark::State& state) {
  auto a = Raws(3);
  char buffer[24];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, a[i]).ptr);
    benchmark::ClobberMemory();
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_ToCharsInt64);

void BM_ToCharsDouble(benchmark::State& state) {
  auto raws = Raws(3);
  std::vector<double> a;
  for (int64_t r : raws) a.push_back(double(r) / 1e6);
  char buffer[32];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, a[i]).ptr);
    benchmark::ClobberMemory();
    i = (i + 1) % COUNT;
  }
}
BENCHMARK(BM_ToCharsDouble);

}  // namespace

BENCHMARK_MAIN();
