// The insert method's run-time.
#include "runtime/insmeth.h"

#include "objects/insmeth.h"

void InsertMethod::Run() {
  new MethodRunTime_Adaptor<InsertRemoveMethod_RunTime<-1>>(*this, true, *bag, *group, *recno);
}
