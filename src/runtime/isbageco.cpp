// The is-bag-empty column's run-time: the factory of tag -1 (static over a
// static bag, else simple).
#include "runtime/isbageco_e.h"

void IsBagEmptyColumn::Run() { SecondaryColumn<-1>::Create(*this); }
