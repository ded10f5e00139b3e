// The sequence method's holder.
#include "objects/seqmeth.h"

#include "error/errors.h"

// Returns the first listed method's holder; an empty sequence fails the load with a mismatch.
Re<Holder> SequenceMethod::HolderOf() {
  if (methods.empty()) AssertFail(ERROR_MISMATCH, "objects/seqmeth", 12);
  return methods[0]->HolderOf();
}
