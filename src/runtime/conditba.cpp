// The conditional bag's run-time: the factory of tag -1.
#include "runtime/conditba_e.h"

void ConditionalBag::Run() { SecondaryBag<-1>::Create(*this); }
