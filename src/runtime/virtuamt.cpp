// The virtual method's run-time: the plain evaluator on a variant holder,
// the parametrised one on a pair headed by it.
#include "runtime/virtuamt.h"

#include "error/errors.h"

VirtualMethod& VirtualMethod_Of(Object* object) {
  Method* method = object ? object->ToMethod() : nullptr;
  if (!method || !method->IsVirtual()) AssertFail(ERROR_INTERNAL, "runtime/virtuamt", 9);
  return static_cast<VirtualMethod&>(*method);
}

void VirtualMethod::Run() {
  if (holder->IsVirtual())
    new MethodRunTime_Adaptor<VirtualMethod_Simple<-1>>(*this, *this);
  else
    new MethodRunTime_Adaptor<VirtualMethod_RunTime<-1>>(*this, *this);
}
