// The job picker, the choice among a group's pending jobs in the incremental
// engines (categorizer and splitter): one generator, seedable, so that a run
// with the same seed takes the jobs in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

// A position below n (n > 0).
size_t JobPick_Next(size_t n);
// Starts the sequence again from seed.
void JobPick_Seed(uint32_t seed);

// One of the pending jobs (jobs not empty): the only one, or one at random.
template <class W>
const typename W::value_type& JobPick_One(const W& jobs) {
  return jobs.size() == 1 ? jobs[0] : jobs[JobPick_Next(jobs.size())];
}
