// The inherit column's run-time: the static strategy of tag -50.
#include "runtime/inherico_e.h"

void InheritColumn::Run() { SecondaryColumn<-50>::CreateStatic(*this); }
