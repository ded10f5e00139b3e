// The sequence bag's typing checks.
#include "objects/sequenba.h"

#include "error/errors.h"

// Refuses fewer than two bags, then requires each later bag to share the first bag's holder and
// base; Static holds only when every bag is static.
SequenceBag::SequenceBag(const Bags& b, std::string_view name) : Bag(name), bags(b) {
  if (bags.size() < 2) AssertFail(ERROR_MISMATCH, "objects/sequenba", 15);
  // Starts at 1, so each bag is compared only with the first.
  for (size_t i = 1; i < bags.size(); i++) {
    if (!(bags[i]->HolderOf() == bags[0]->HolderOf())) AssertFail(ERROR_MISMATCH, "objects/sequenba", 17);
    if (!(bags[i]->Base() == bags[0]->Base())) AssertFail(ERROR_MISMATCH, "objects/sequenba", 18);
  }
}

bool SequenceBag::Static() {
  for (const Re<Bag>& bag : bags)
    if (!bag->Static()) return false;
  return true;
}
