// The dereference method's run-time.
#include "runtime/dermeth.h"

void DereferenceMethod::Run() { new MethodRunTime_Adaptor<DereferenceMethod_RunTime<-1>>(*this, *this); }
