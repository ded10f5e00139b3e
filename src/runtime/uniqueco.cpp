// The unique column's run-time: the factory of tag -2 (static over a
// static bag, else simple).
#include "runtime/uniqueco_e.h"

void UniqueColumn::Run() { SecondaryColumn<-2>::Create(*this); }
