// The enumerated bag's key check and its element holder.
#include "objects/enumerba.h"

#include "error/errors.h"

Re<Holder> EnumeratedBag::Base() {
  if (bags.empty()) AssertFail(ERROR_MISMATCH, "objects/enumerba", 14);
  return bags[0]->Base();
}

void EnumeratedBag::CheckKeys() {
  for (const Re<Bag>& bag : bags) {
    if (bag->HolderOf() == ref->HolderOf()) continue;
    WriteWarning("Byte code wrong - EnumeratedBag - %s", GetName());
    AssertFail(ERROR_INTERNAL, "objects/enumerba", 25);
  }
}
