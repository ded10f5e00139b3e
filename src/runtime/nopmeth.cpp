// The nop method's run-time.
#include "runtime/nopmeth.h"

void NopMethod::Run() { new MethodRunTime_Adaptor<NopMethod_RunTime<-1>>(*this, *this); }
