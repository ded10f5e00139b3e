// The forward method's run-time.
#include "runtime/forwmeth.h"

void ForwardMethod::Run() {
  // An unimplemented forward method gets the null run-time, whose Invoke returns an empty result.
  if (implementation.Empty())
    new MethodRunTime_Adaptor<ForwardMethod_NullRunTime<-1>>(*this, *this);
  else
    new MethodRunTime_Adaptor<ForwardMethod_RunTime<-1>>(*this, *this);
}
