// Sorting 100,000 strings in a locale's order by their collation keys,
// against comparing them with ICU's collator at every step and against the
// plain bytewise order.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "type/collate.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"

namespace {

// This is the number of words and the item count reported per round.
constexpr int COUNT = 100000;

// Words of 3 to 14 letters, some of them accented, the same in every run.
const std::vector<std::string>& Words() {
  // The list is built once, on the first call. The fixed seed gives the same list in every run.
  static std::vector<std::string> words = [] {
    // Some entries are several UTF-8 bytes long and one is a space. A word's length counts
    // entries, not bytes.
    const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "k", "l", "m", "n", "o", "p",
                             "r", "s", "t", "u", "v", "z", "A", "E", "S", "\xC3\xA4", "\xC3\xB6", "\xC3\xBC",
                             "\xC3\xA5", "\xC3\xA9", "\xC4\x8D", "\xC3\x9F", " "};
    std::mt19937 random(12345);
    std::vector<std::string> list;
    for (int i = 0; i < COUNT; i++) {
      std::string w;
      // random() % 12 lies in 0..11, so words have 3 to 14 entries.
      int length = 3 + (int)(random() % 12);
      for (int j = 0; j < length; j++) w += letters[random() % (sizeof letters / sizeof *letters)];
      list.push_back(w);
    }
    return list;
  }();
  return words;
}

// The pools strings are drawn from, started once.
void StartPools() {
  // The static's initializer runs only once. The comma expression starts both pools and then
  // yields true.
  static const bool started = (FastMemory<100>::Start(), FastMemory<0>::Start(), true);
  (void)started;
}

// The collation key of every word, with the word's index.
std::vector<std::pair<String, uint32_t>> Keys(const std::vector<std::string>& words, const String& lang) {
  std::vector<std::pair<String, uint32_t>> keyed;
  keyed.reserve(words.size());
  for (uint32_t i = 0; i < words.size(); i++)
    keyed.emplace_back(String_Collate::Collate(String(words[i].data(), (uint32_t)words[i].size()), lang), i);
  return keyed;
}

void BM_SortByCollateKeys(benchmark::State& state) {
  StartPools();
  AutoUnlocker<String> outer;
  String german("german");
  for (auto _ : state) {
    AutoUnlocker<String> frame;
    auto keyed = Keys(Words(), german);
    // Only the keys are compared. std::sort is not stable, so words with equal keys end in an
    // unspecified order.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(keyed.data());
  }
  state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_SortByCollateKeys)->Unit(benchmark::kMillisecond);

// This times key-making alone, so it can be set against the full sort by keys.
void BM_CollateKeysOnly(benchmark::State& state) {
  StartPools();
  AutoUnlocker<String> outer;
  String german("german");
  for (auto _ : state) {
    AutoUnlocker<String> frame;
    benchmark::DoNotOptimize(Keys(Words(), german).data());
  }
  state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_CollateKeysOnly)->Unit(benchmark::kMillisecond);

// The same order with the collator consulted at every comparison.
void BM_SortByCollatorCompare(benchmark::State& state) {
  const auto& words = Words();
  UErrorCode status = U_ZERO_ERROR;
  // The collator is opened outside the timed rounds, so only the sorting is measured.
  UCollator* collator = ucol_open("de_DE", &status);
  for (auto _ : state) {
    std::vector<const std::string*> order;
    for (const std::string& w : words) order.push_back(&w);
    std::sort(order.begin(), order.end(), [&](const std::string* a, const std::string* b) {
      UErrorCode s = U_ZERO_ERROR;
      // Requiring a strict UCOL_LESS makes equal strings compare false both ways, as std::sort's
      // ordering needs.
      return ucol_strcollUTF8(collator, a->data(), (int32_t)a->size(), b->data(), (int32_t)b->size(), &s) ==
             UCOL_LESS;
    });
    benchmark::DoNotOptimize(order.data());
  }
  ucol_close(collator);
  // words.size() is COUNT, the same as in the other benchmarks.
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_SortByCollatorCompare)->Unit(benchmark::kMillisecond);

void BM_SortBytewise(benchmark::State& state) {
  StartPools();
  const auto& words = Words();
  for (auto _ : state) {
    AutoUnlocker<String> frame;
    std::vector<String> strings;
    strings.reserve(words.size());
    for (const std::string& w : words) strings.emplace_back(w.data(), (uint32_t)w.size());
    // The order here comes from String's operator<, with no collation.
    std::sort(strings.begin(), strings.end());
    benchmark::DoNotOptimize(strings.data());
  }
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_SortBytewise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
