// The remove method's run-time: the insert method's with the insert flag clear.
#include "objects/remmeth.h"
#include "runtime/insmeth.h"

void RemoveMethod::Run() {
  new MethodRunTime_Adaptor<InsertRemoveMethod_RunTime<-1>>(*this, false, *bag, *group, *recno);
}
