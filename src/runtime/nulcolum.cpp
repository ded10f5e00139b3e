// The null column's run-time: the static strategy of tag -54.
#include "objects/nulcolum.h"

#include "runtime/nulcolum_e.h"

void NullColumn::Run() { SecondaryColumn<-54>::CreateStatic(*this); }
