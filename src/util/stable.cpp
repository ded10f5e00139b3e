// Stable identifiers: the run's counter.
#include "util/stable.h"

#include "type/natural.h"

namespace {

// The last number given out in this run; numbers are never reused.
Natural Stable_lastid = 0;

Natural Stable_Next() { return ++Stable_lastid; }

}  // namespace

Stable::Stable(std::string_view name) : Identifiable(Stable_Next()) { (void)name; }

void Stable::Setup() { Stable_lastid = 0; }
