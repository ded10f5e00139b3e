// The variant holder object: descendant declarations and their ranks.
#include "objects/virtuaho.h"

#include <algorithm>

#include "error/errors.h"

// Keeps each descendant's name and context holder in parallel vectors, indexed by declaration
// code. Inherit appends to both, DescendantCode returns the first equal name, and DescendantType
// reads the holder. The first call of Ordered, directly or through DescendantOrder or
// DescendantsCount, sorts a copy of the names and fixes the ranks, after which Inherit fails.
// IsRecursive uses a running flag to stop on cycles.
Natural VirtualHolder::DescendantCode(std::string_view name) {
  for (size_t i = 0; i < descendants.size(); i++)
    if (std::string_view(descendants[i]) == name) return (Natural)i;
  AssertFail(ERROR_MISMATCH, "objects/virtuaho", 29);
}

void VirtualHolder::Inherit(std::string_view name, Re<Holder> holder) {
  if (sorted) AssertFail(ERROR_INTERNAL, "objects/virtuaho", 36);
  descendants.emplace_back(name);
  bases.push_back(holder);
}

Re<Holder> VirtualHolder::DescendantType(Natural code) {
  // Also fails for every code after Deplete has emptied the holders.
  if (code >= bases.size()) AssertFail(ERROR_INTERNAL, "objects/virtuaho", 44);
  return bases[code];
}

const std::vector<StdString>& VirtualHolder::Ordered() {
  if (!sorted) {
    ordered = descendants;
    // std::string compares its bytes as unsigned, a prefix first.
    std::sort(ordered.begin(), ordered.end());
    sorted = true;
  }
  return ordered;
}

Natural VirtualHolder::DescendantOrder(Natural code) {
  const std::vector<StdString>& names = Ordered();
  if (code >= descendants.size()) AssertFail(ERROR_INTERNAL, "objects/virtuaho", 58);
  // Example: declared "b" then "a" sort as "a", "b", so code 0 ("b") has rank 1; a duplicate name
  // gets the rank of its first sorted copy.
  auto it = std::lower_bound(names.begin(), names.end(), descendants[code]);
  if (it == names.end() || *it != descendants[code]) AssertFail(ERROR_INTERNAL, "objects/virtuaho", 64);
  return (Natural)(it - names.begin());
}

Natural VirtualHolder::DescendantsCount() { return (Natural)Ordered().size(); }

bool VirtualHolder::IsRecursive() {
  // A holder met again during its own check counts as recursive, which ends the walk on a cycle.
  if (running) return true;
  running = true;
  bool recursive = false;
  for (Re<Holder>& base : bases)
    if (!base.Empty() && base->IsRecursive()) {
      recursive = true;
      break;
    }
  // Cleared on both outcomes, so a later call walks again.
  running = false;
  return recursive;
}

// Names and ranks stay; only the context holders go.
void VirtualHolder::Deplete() { bases.clear(); }

// VirtualHolder::Run is defined with the run-time (runtime/virtuaho).
