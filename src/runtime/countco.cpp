// The count column's run-time: always the stored strategy of tag -14, also
// over a static bag.
#include "runtime/countco_e.h"

void CountColumn::Run() { SecondaryColumn<-14>::CreateStored(*this); }
