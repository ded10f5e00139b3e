// The executor hooks, the questions the method executor asks of modules above
// the run-times: the shell's step budget, recalculation and commit, the server
// connections and the display modules. Each is a hook the owning module
// installs; until then the defaults answer as a program without server or
// display would: online, no clash, no pending read, no update in progress,
// nothing queued, and a step budget of 50 ms on the clock with the dependency
// engine doing the recalculation.
#pragma once

#include <cstdint>

struct MethodRunTime_Hooks {
  // Run::ResetStepTime: starts a fresh step budget.
  void (*resetsteptime)();
  // Run::ShouldStop: the step must end (budget used up, exiting, memory low).
  bool (*shouldstop)();
  // Run::Recalculate with an executor's flags: true when it did work or was
  // stopped, false when it found nothing to do.
  bool (*recalculate)(uint32_t flags);
  // Run::ConsiderFlush: commits when it is time.
  void (*considerflush)();
  // An action was executed: the shell writes the journal's lines of it.
  void (*executed)();

  // Client and protocol queries.
  bool (*isoffline)();
  uint32_t (*clashcount)();
  bool (*filerclash)();
  uint32_t (*pendingreads)();
  uint32_t (*pendingreadswithoutfiler)();

  // Display modules: inside an update, in the order the executor asks.
  bool (*modelinupdate)();
  bool (*controlinupdate)();
  bool (*windowinupdate)();
  bool (*menuinupdate)();
  // Display modules: nothing queued.
  bool (*windowempty)();
  bool (*controlempty)();
  bool (*modelempty)();

  // The defaults described above.
  static MethodRunTime_Hooks Defaults();
};

// The hooks in force; modules overwrite the members they own.
extern MethodRunTime_Hooks MethodRunTime_hooks;

// The default step budget, for callers that keep the defaults.
void MethodRunTime_DefaultResetStepTime();
bool MethodRunTime_DefaultShouldStop();
bool MethodRunTime_DefaultRecalculate(uint32_t flags);
