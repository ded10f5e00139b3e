// The new-dereference method's run-time.
#include "runtime/newdmeth.h"

void NewDereferenceMethod::Run() {
  // useindex pairs the receiver with a new addable record; otherwise a bare record is numbered.
  if (useindex)
    new MethodRunTime_Adaptor<NewDereferenceMethod_RunTime<-1>>(*this, *this);
  else
    new MethodRunTime_Adaptor<NewDereferenceMethod_Simple<-1>>(*this, *this);
}
