// The sequence method's holder.
#include "objects/seqmeth.h"

Re<Holder> SequenceMethod::HolderOf() {
  if (methods.empty()) return Re<Holder>();
  return methods[0]->HolderOf();
}
