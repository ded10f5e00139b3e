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

// Runs op over the pairs of two operand tables, one pair per iteration.
template <class T, class Op>
void Pairs(benchmark::State& state, const std::vector<T>& a, const std::vector<T>& b, Op op) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op(a[i], b[i]));
    i = (i + 1) % COUNT;
  }
}

void BM_NumberMult(benchmark::State& state) { Pairs(state, Numbers(1), Numbers(2), Number::Mult); }
BENCHMARK(BM_NumberMult);

void BM_Int64Mult(benchmark::State& state) {
  Pairs(state, Raws(1), Raws(2), [](int64_t x, int64_t y) { return x * y; });
}
BENCHMARK(BM_Int64Mult);

void BM_NumberDiv(benchmark::State& state) { Pairs(state, Numbers(1), Numbers(2), Number::Div); }
BENCHMARK(BM_NumberDiv);

void BM_Int64Div(benchmark::State& state) {
  Pairs(state, Raws(1), Raws(2), [](int64_t x, int64_t y) { return x / y; });
}
BENCHMARK(BM_Int64Div);

// Writes the text of each value of a table into a buffer, one per iteration.
template <class T, class Op>
void Texts(benchmark::State& state, const std::vector<T>& a, Op op) {
  char buffer[32];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op(a[i], buffer));
    benchmark::ClobberMemory();
    i = (i + 1) % COUNT;
  }
}

void BM_NumberRepresentTo(benchmark::State& state) {
  Texts(state, Numbers(3), [](Number n, char* buffer) { return n.RepresentTo(buffer); });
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
  Texts(state, Raws(3), [](int64_t r, char* buffer) { return std::to_chars(buffer, buffer + 32, r).ptr; });
}
BENCHMARK(BM_ToCharsInt64);

void BM_ToCharsDouble(benchmark::State& state) {
  std::vector<double> a;
  for (int64_t r : Raws(3)) a.push_back(double(r) / 1e6);
  Texts(state, a, [](double d, char* buffer) { return std::to_chars(buffer, buffer + 32, d).ptr; });
}
BENCHMARK(BM_ToCharsDouble);

}  // namespace

BENCHMARK_MAIN();
