// The constant bag's run-time: the factory of tag -2.
#include "runtime/conbag_e.h"

void ConstantBag::Run() { SecondaryBag<-2>::Create(*this); }
