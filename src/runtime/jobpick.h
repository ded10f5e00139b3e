// The choice among a group's pending jobs in the incremental engines
// (categorizer and splitter): one generator, seedable, so that a run with
// the same seed takes the jobs in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

// A position below n (n > 0).
size_t JobPick_Next(size_t n);
// Starts the sequence again from seed.
void JobPick_Seed(uint32_t seed);
