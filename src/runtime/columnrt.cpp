// The refusals of the column run-time interface.
#include "runtime/columnrt.h"

#include "error/errors.h"

void ColumnRunTime_NoApply() { AssertFail(ERROR_INTERNAL, "runtime/columnrt", 45); }
void ColumnRunTime_NoFlagVersioned() { AssertFail(ERROR_INTERNAL, "runtime/columnrt", 47); }
void ColumnRunTime_NoGetStatic() { AssertFail(ERROR_INTERNAL, "runtime/columnrt", 178); }
