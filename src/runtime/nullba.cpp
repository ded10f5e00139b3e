// The null bag's run-time, built directly.
#include "runtime/nullba_e.h"

void NullBag::Run() { new BagRunTime_Adaptor<NullBag_RunTime<-1>>(*this); }
