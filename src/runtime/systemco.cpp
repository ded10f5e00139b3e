// The plain system column's run-time: the simple or complex strategy of
// tag -3 around its value column.
#include "error/errors.h"
#include "runtime/systemco_e.h"

void SystemColumn_Fatal(const char* file, int line) { AssertFail(ERROR_INTERNAL, file, line); }

void SystemColumn::Run() { SecondaryColumn<-3>::Create(*this); }
