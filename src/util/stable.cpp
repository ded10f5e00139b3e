// Stable identifiers: the run's counter.
#include "util/stable.h"

#include <cstdint>

namespace {

// The last number given out in this run; numbers are never reused.
uint32_t Stable_lastid = 0;

uint32_t Stable_Next() { return ++Stable_lastid; }

}  // namespace

Stable::Stable(std::string_view name) : Identifiable(Stable_Next()) { (void)name; }

void Stable::Setup() { Stable_lastid = 0; }
