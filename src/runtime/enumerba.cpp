// The enumerated bag's run-time: the factory of tag -4, and the strategy's
// construction with its refusal of an empty list.
#include "error/errors.h"
#include "runtime/enumerba_e.h"

namespace {

EnumeratedBag& EnumeratedBag_NotEmpty(EnumeratedBag& o) {
  if (o.bags.empty()) AssertFail(ERROR_INTERNAL, "runtime/enumerba_e", 34);
  return o;
}

}  // namespace

EnumeratedBag_RunTime<-1>::EnumeratedBag_RunTime(EnumeratedBag& o)
    : type(*EnumeratedBag_NotEmpty(o).Base()->RunTime()),
      holder(*o.ref->HolderOf()->RunTime()),
      ref(*o.ref->RunTime()) {
  for (const Re<Bag>& bag : o.bags) sources.push_back(bag->RunTime().Get());
}

void EnumeratedBag::Run() { SecondaryBag<-4>::Create(*this); }
