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

// The fixed seed gives every run, and both codecs of a width, the same sequence. Picks 0–69 fall
// under 128, 70–89 in [-8000, 8000), 90–96 in [-4000000, 4000000), and the rest span all 64 bits.
std::vector<int64_t> Values(bool wide) {
  std::mt19937_64 random(42);
  std::vector<int64_t> v;
  for (int i = 0; i < VALUES; ++i) {
    unsigned pick = random() % 100;
    int64_t x = pick < 70 ? (int64_t)(random() % 128)                 // one byte
                : pick < 90 ? (int64_t)(random() % 16000) - 8000       // two bytes
                : pick < 97 ? (int64_t)(random() % 8000000) - 4000000  // four bytes
                            : (int64_t)random();                        // the rest
    // The narrow sets keep only the low 32 bits, so the full-range values become arbitrary 32-bit
    // ones and the others pass unchanged.
    v.push_back(wide ? x : (int64_t)(int32_t)x);
  }
  return v;
}

// Writes signed LEB128, seven bits a byte from the low end, with bit 7 set on every byte but the
// last. It relies on >> of a negative value keeping the sign (guaranteed from C++20). It stops
// once the rest is all sign bits and bit 6 of the byte agrees with them. For example, 64 gives
// byte 0x40 with rest 0, but bit 6 is set, so it writes 0xC0 and then 0x00. -1 gives 0x7F with
// rest -1, so it is one byte.
unsigned char* Leb128(unsigned char* p, int64_t value) {
  for (;;) {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    bool done = (value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40));
    *p++ = done ? byte : byte | 0x80;
    if (done) return p;
  }
}

// Gathers 7-bit groups until a byte without bit 7, then sign-extends from bit 6 of the last group.
// For example, 0x7F gives 0x7F with shift 7, and bit 6 is set, so it becomes -1. The shift < 64
// test skips extension after ten bytes (shift 70), where the shift would be undefined.
int64_t ReadLeb128(const unsigned char*& p) {
  int64_t result = 0;
  int shift = 0;
  unsigned char byte;
  do {
    byte = *p++;
    result |= (int64_t)(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (shift < 64 && (byte & 0x40)) result |= (int64_t)(~UINT64_C(0) << shift);
  return result;
}

// The codecs under one interface: the width's compact form or LEB128.
struct Compact32 {
  static constexpr bool WIDE = false;
  static unsigned char* Put(unsigned char* p, int64_t v) { return Compact::Write(p, (int32_t)v); }
  // Compact::Read reports the length it consumed through count; Get moves p past it.
  static int64_t Get(const unsigned char*& p, const unsigned char* end) {
    int count;
    int64_t v = Compact::Read(p, end, count);
    p += count;
    return v;
  }
};

struct Compact64 {
  static constexpr bool WIDE = true;
  static unsigned char* Put(unsigned char* p, int64_t v) { return Compact::WriteLL(p, v); }
  static int64_t Get(const unsigned char*& p, const unsigned char* end) {
    int count;
    int64_t v = Compact::ReadLL(p, end, count);
    p += count;
    return v;
  }
};

// WIDE only picks the value set: both widths use the same 64-bit LEB128, as the baseline for the
// compact form of that width.
template <bool WIDE_>
struct Leb {
  static constexpr bool WIDE = WIDE_;
  static unsigned char* Put(unsigned char* p, int64_t v) { return Leb128(p, v); }
  static int64_t Get(const unsigned char*& p, const unsigned char*) { return ReadLeb128(p); }
};

template <class Codec>
void BM_Write(benchmark::State& state) {
  std::vector<int64_t> values = Values(Codec::WIDE);
  // Ten bytes a value is the longest a 64-bit LEB128 takes (64 bits in 7-bit groups).
  std::vector<unsigned char> buffer(VALUES * 10);
  for (auto _ : state) {
    unsigned char* p = buffer.data();
    for (int64_t v : values) p = Codec::Put(p, v);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
}

template <class Codec>
void BM_Read(benchmark::State& state) {
  std::vector<int64_t> values = Values(Codec::WIDE);
  std::vector<unsigned char> buffer(VALUES * 10);
  // The buffer is encoded once, outside timing; each iteration decodes it until p reaches the end
  // of what was written.
  unsigned char* end = buffer.data();
  for (int64_t v : values) end = Codec::Put(end, v);
  for (auto _ : state) {
    const unsigned char* p = buffer.data();
    uint64_t sum = 0;  // wraps: the values span the whole 64-bit range
    while (p < end) sum += uint64_t(Codec::Get(p, end));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
  // Encoded size over the value count, e.g. 8192 bytes for 4096 values gives 2.0.
  state.counters["bytes/value"] = (double)(end - buffer.data()) / VALUES;
}

BENCHMARK_TEMPLATE(BM_Write, Compact32);
BENCHMARK_TEMPLATE(BM_Read, Compact32);
BENCHMARK_TEMPLATE(BM_Write, Leb<false>);
BENCHMARK_TEMPLATE(BM_Read, Leb<false>);
BENCHMARK_TEMPLATE(BM_Write, Compact64);
BENCHMARK_TEMPLATE(BM_Read, Compact64);
BENCHMARK_TEMPLATE(BM_Write, Leb<true>);
BENCHMARK_TEMPLATE(BM_Read, Leb<true>);

}  // namespace

BENCHMARK_MAIN();
