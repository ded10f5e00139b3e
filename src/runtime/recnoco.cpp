// The record-number text column's run-time: the static strategy of tag -68.
#include "error/errors.h"
#include "runtime/recnoco_e.h"

void RecnoColumn_NoReverse() { AssertFail(ERROR_INTERNAL, "runtime/recnoco_e", 29); }

void RecnoColumn::Run() { SecondaryColumn<-68>::CreateStatic(*this); }
