// Test support for methods.
#include "methfix.h"

#include "runtime/freeho.h"
#include "support/warnlog.h"
#include "util/guid.h"

namespace methodtest {

void MethodTest::SetUp() {
  ColumnTest::SetUp();
  Guid::Setup();
  Guid::Start();
  FreeHolder::Setup();
  // Reset so that a clash-count hook replaced by an earlier test does not carry into this one.
  MethodRunTime_hooks = MethodRunTime_Hooks::Defaults();
  log.clear();
}

void MethodTest::TearDown() {
  // Deletes the kept run-times from last kept to first, then empties the list so nothing is
  // deleted twice.
  for (size_t i = kept.size(); i-- > 0;) delete kept[i];
  kept.clear();
  MethodRunTime_hooks = MethodRunTime_Hooks::Defaults();
  // Stops and shuts down the GUID table in the reverse order of SetUp, before the base fixture
  // tears down.
  Guid::Stop();
  Guid::Shutdown();
  ColumnTest::TearDown();
}

MethodTest::Outcome MethodTest::Call(MethodRunTime_Executor& executor, const Recno_Ref& record, bool checkcallback,
                                     bool force) {
  bool result = executor.PrepareInvokeExecute(record, checkcallback, force);
  // The static WasOff and WasCallback are read right after the call, so they report on this call.
  return Outcome{result, MethodRunTime_Executor::WasOff(), MethodRunTime_Executor::WasCallback()};
}

std::vector<std::string> MethodTest::Warnings() { return LoggedWarnings(); }

}  // namespace methodtest
