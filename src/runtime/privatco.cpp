// The private column's run-time: the static strategy of tag -55.
#include "runtime/privatco_e.h"

void PrivateColumn::Run() { SecondaryColumn<-55>::CreateStatic(*this); }
