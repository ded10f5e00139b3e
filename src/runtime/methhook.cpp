// The executor's hooks and their defaults.
#include "runtime/methhook.h"

#include "events/depend.h"
#include "util/alarm.h"

namespace {

// Compared with the difference of two Alarm::Now2 readings.
constexpr uint32_t STEP_BUDGET = 50;  // ms
// Set by each reset; the budget is measured from here.
uint32_t stepstart = 0;

bool No() { return false; }
bool Yes() { return true; }
uint32_t Zero() { return 0; }
void Nothing() {}

}  // namespace

void MethodRunTime_DefaultResetStepTime() { stepstart = Alarm::Now2(); }

bool MethodRunTime_DefaultShouldStop() { return Alarm::Now2() - stepstart > STEP_BUDGET; }

// Steps the dependency engine until it has nothing left (answers whether any step ran) or the
// installed shouldstop hook says stop (answers true even before the first step).
bool MethodRunTime_DefaultRecalculate(uint32_t flags) {
  bool worked = false;
  for (;;) {
    if (MethodRunTime_hooks.shouldstop()) return true;
    if (!Depend::Step(flags)) return worked;
    worked = true;
  }
}

MethodRunTime_Hooks MethodRunTime_Hooks::Defaults() {
  MethodRunTime_Hooks h;
  h.resetsteptime = MethodRunTime_DefaultResetStepTime;
  h.shouldstop = MethodRunTime_DefaultShouldStop;
  h.recalculate = MethodRunTime_DefaultRecalculate;
  h.considerflush = Nothing;
  h.executed = Nothing;
  h.isoffline = No;
  h.clashcount = Zero;
  h.filerclash = No;
  h.pendingreads = Zero;
  h.pendingreadswithoutfiler = Zero;
  h.modelinupdate = No;
  h.controlinupdate = No;
  h.windowinupdate = No;
  h.menuinupdate = No;
  h.windowempty = Yes;
  h.controlempty = Yes;
  h.modelempty = Yes;
  return h;
}

// Filled at static initialization; modules then overwrite single members.
MethodRunTime_Hooks MethodRunTime_hooks = MethodRunTime_Hooks::Defaults();
