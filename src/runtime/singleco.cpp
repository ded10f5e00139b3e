// The singleton column's run-time: the static strategy of tag -70.
#include "runtime/singleco_e.h"

void SingletonColumn::Run() { SecondaryColumn<-70>::CreateStatic(*this); }
