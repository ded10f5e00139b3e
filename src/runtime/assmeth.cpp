// The assignment's run-time.
#include "runtime/assmeth.h"

void AssignMethod::Run() { new MethodRunTime_Adaptor<AssignMethod_RunTime<-1>>(*this, *this); }
