// The self bag's run-time, built directly.
#include "runtime/selfba_e.h"

void SelfBag::Run() { new BagRunTime_Adaptor<SelfBag_RunTime<-1>>(*this); }
