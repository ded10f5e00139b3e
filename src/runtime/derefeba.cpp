// The dereference bag's run-time: the factory of tag -3.
#include "runtime/derefeba_e.h"

void DereferenceBag::Run() { SecondaryBag<-3>::Create(*this); }
