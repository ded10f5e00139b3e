// The nest bag's run-time: the factory of tag -5.
#include "runtime/nestba_e.h"

void NestBag::Run() { SecondaryBag<-5>::Create(*this); }
