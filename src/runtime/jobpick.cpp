// The pending-job generator of the incremental engines.
#include "runtime/jobpick.h"

namespace {
// A 32-bit xorshift state; never 0.
uint32_t state = 2463534242u;
}  // namespace

size_t JobPick_Next(size_t n) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return size_t(state % uint32_t(n));
}

void JobPick_Seed(uint32_t seed) { state = seed ? seed : 2463534242u; }
