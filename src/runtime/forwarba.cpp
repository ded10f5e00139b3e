// The forward bag's run-time: empty while unbound, else the forwarding
// strategy (static for the constant form).
#include "runtime/forwarba_e.h"

void ForwardBag_NotActive() { AssertFail(ERROR_INTERNAL, "runtime/forwarba", 20); }

ForwardBag& ForwardBag_Of(Object* object) {
  Bag* bag = object ? object->ToBag() : nullptr;
  if (!bag || !bag->IsForward()) AssertFail(ERROR_INTERNAL, "runtime/forwarba", 30);
  auto& forward = static_cast<ForwardBag&>(*bag);
  if (forward.implementation.Empty()) AssertFail(ERROR_INTERNAL, "runtime/forwarba", 31);
  return forward;
}

void ForwardBag::Run() {
  if (implementation.Empty())
    new BagRunTime_Adaptor<ForwardBag_Null<-1>>(*this);
  else
    SecondaryBag<-6>::Create(*this);
}
