// The virtual bag's run-time: the plain shape on a variant holder, the
// parametrised one on a pair headed by it; static when constant, else
// simple.
#include "error/errors.h"
#include "runtime/virtuaba_e.h"

VirtualBag& VirtualBag_Of(Object* object) {
  Bag* bag = object ? object->ToBag() : nullptr;
  if (!bag || !bag->IsVirtual()) AssertFail(ERROR_INTERNAL, "runtime/virtuaba", 9);
  return static_cast<VirtualBag&>(*bag);
}

void VirtualBag::Run() {
  if (holder->IsVirtual())
    SecondaryBag<-73>::Create(*this);
  else
    SecondaryBag<-8>::Create(*this);
}
