// The conditional method's run-time.
#include "runtime/cndmeth.h"

void ConditionalMethod::Run() { new MethodRunTime_Adaptor<ConditionalMethod_RunTime<-1>>(*this, *this); }
