// The less column's run-time: the static strategy of tag -53.
#include "error/errors.h"
#include "runtime/lessco_e.h"

void LessColumn_NoReverse() { AssertFail(ERROR_INTERNAL, "runtime/lessco_e", 28); }

void LessColumn::Run() { SecondaryColumn<-53>::CreateStatic(*this); }
