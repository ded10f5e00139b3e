// The run-time registry's fatal reports and the report of a run-time kind
// whose maker is not installed.
#include "objects/runnable.h"

#include <string>

#include "error/errors.h"

void Runnable_NoRun() { AssertFail(ERROR_INTERNAL, "objects/runnable", 28); }

void Runnable_NoContext() { AssertFail(ERROR_INTERNAL, "objects/runnable", 31); }

void Runnable_Duplicate() { AssertFail(ERROR_INTERNAL, "objects/runnable", 38); }

void Runnable_NotInstalled(const char* classname, const Object& object) {
  Runnable_NotInstalled(classname, object.GetName());
}

void Runnable_NotInstalled(const char* classname, std::string_view name) {
  const std::string text(name);
  WriteWarning("No run-time for %s %s: not installed in this process", classname, text.c_str());
  AssertFail(ERROR_MISMATCH, "objects/runnable", 50);
}
