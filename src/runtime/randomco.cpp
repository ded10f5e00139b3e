// The random column has no run-time: a program that uses one stops when its
// run-time is asked for.
#include "objects/randomco.h"

#include "error/errors.h"

void RandomColumn::Run() { AssertFail(ERROR_MISMATCH, "runtime/randomco", 14); }
