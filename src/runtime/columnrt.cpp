// Registration of column run-times and the refusals of the interface.
#include "runtime/columnrt.h"

#include "error/errors.h"

// These refusals back the default Apply, FlagVersioned and the changeable adaptor's GetStatic2.
// Each one stops with an internal error under its own code.
void ColumnRunTime_NoApply() { AssertFail(ERROR_INTERNAL, "runtime/columnrt", 45); }
void ColumnRunTime_NoFlagVersioned() { AssertFail(ERROR_INTERNAL, "runtime/columnrt", 47); }
void ColumnRunTime_NoGetStatic() { AssertFail(ERROR_INTERNAL, "runtime/columnrt", 178); }

ColumnRunTime::ColumnRunTime(const char* name, Column& column, const Object_Context& context)
    : Runnable_RunTime<ColumnRunTime>(context, *this, name, column) {
  // Only run-times of a non-empty context are installed, and only while no object is under
  // construction.
  if (!context.empty() && !Object::UnderConstruction()) Object::InstallRunTime(*this);
}
