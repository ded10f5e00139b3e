// The self column's run-time: the static strategy of tag -56.
#include "runtime/selcolum_e.h"

void SelfColumn::Run() { SecondaryColumn<-56>::CreateStatic(*this); }
