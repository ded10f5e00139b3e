// Actions' memory and the method executor.
#include "runtime/methodrt.h"

#include "error/errors.h"
#include "events/depend.h"
#include "runtime/methhook.h"
#include "util/alarm.h"
#include "util/fastmem.h"
#include "util/timer.h"

namespace {

// The pool slot for actions, the same slot the composite actions' vector allocator checks.
constexpr int ACTION_SLOT = 19;
constexpr const char* SOURCE = "runtime/methodrt";

// Deletes the action (none is fine) and answers the call's result.
bool Drop(MethodRunTime_Action* action, bool result) {
  delete action;
  return result;
}

}  // namespace

// The outcome flags are shared by all executors and cleared at the start of each call.
bool MethodRunTime_wasoff = false;
bool MethodRunTime_wascallback = false;
bool MethodRunTime_reportpending = false;

// Actions come from the fast pool; the sized delete hands back the same size and slot.
void* MethodRunTime_Action::operator new(size_t size) { return FastMemory<0>::Allocate(size, ACTION_SLOT); }

void MethodRunTime_Action::operator delete(void* action, size_t size) {
  FastMemory<0>::Deallocate(action, size, ACTION_SLOT);
}

MethodRunTime_Executor::MethodRunTime_Executor(MethodRunTime_Base& method, uint32_t flags)
    : method(method), flags(flags) {
  // Marking with no bits would never stop on a cyclic graph.
  if (flags == 0) AssertFail(ERROR_INTERNAL, SOURCE, 61);
  // Marks the graph here, once, so that every later recalculation with these bits covers the
  // method's dependencies.
  method.FlagDependencies(flags);
}

// Answers false, with nothing invoked, when refused, out of time or pending; each false means the
// call may be tried again.
bool MethodRunTime_Executor::PrepareInvokeExecute(const Recno_Ref& record, bool checkcallback, bool force) {
  const MethodRunTime_Hooks& hooks = MethodRunTime_hooks;
  MethodRunTime_wasoff = false;
  MethodRunTime_wascallback = false;

  // Refused while recalculating or updating the display.
  if (Depend::InStep()) return false;
  if (hooks.modelinupdate() || hooks.controlinupdate() || hooks.windowinupdate() || hooks.menuinupdate())
    return false;

  // A running timer here is an internal error, since Invoke below starts its own.
  if (Timer::IsOff()) AssertFail(ERROR_INTERNAL, SOURCE, 130);
  hooks.resetsteptime();

  // Finish what is left to recalculate.
  do {
    // Out of time: without force the call gives up as off; with force the shell may commit, a
    // fresh budget starts and recalculation goes on.
    if (hooks.shouldstop()) {
      if (!force) {
        MethodRunTime_wasoff = true;
        return false;
      }
      hooks.considerflush();
      hooks.resetsteptime();
    }
  } while (hooks.recalculate(flags));

  MethodRunTime_Invoked invoked;
  // Without force, Invoke runs under the time slice; if that slice ran out, the action is dropped
  // and the call counts as off.
  if (!force) {
    Timer::Start(true);
    Natural started = Alarm::Now2();
    invoked = method.Invoke(record);
    if (Timer::IsOff()) {
      MethodRunTime_wasoff = true;
      WriteWarning("Invoke too long %u", Alarm::Now2() - started);
      Timer::Stop();
      return Drop(invoked.action, false);
    }
    Timer::Stop();
  } else {
    invoked = method.Invoke(record);
  }

  // Execute unless the call must wait for data; the remote flag plays no part.
  bool execute = hooks.isoffline() ||
                 (hooks.clashcount() != 0 &&
                  (hooks.filerclash() || hooks.pendingreads() == hooks.pendingreadswithoutfiler())) ||
                 !invoked.pending;
  if (!execute) return Drop(invoked.action, false);

  MethodRunTime_Action* action = invoked.action;
  // An invocation without an action is finished.
  if (!action) return true;
  // A callback runs only once the dependency engine and the window, control and model queues are
  // all empty.
  if (checkcallback && action->IsCallback() &&
      !(Depend::Empty() && hooks.windowempty() && hooks.controlempty() && hooks.modelempty())) {
    MethodRunTime_wasoff = true;
    MethodRunTime_wascallback = true;
    WriteWarning("Recalculate too long for a callback %u", flags);
    return Drop(action, false);
  }
  // The executed hook follows each action that ran, before the action is deleted.
  action->Execute();
  hooks.executed();
  return Drop(action, true);
}

bool MethodRunTime_Executor::WasOff() { return MethodRunTime_wasoff; }
bool MethodRunTime_Executor::WasCallback() { return MethodRunTime_wascallback; }
bool MethodRunTime_Executor::ReportPending() { return MethodRunTime_reportpending; }
