// The application shell: load, set-up, main loop, commits, stop and shut-down.
#include "main/run.h"

void Run::RefreshIsCritical() {
  // The critical-memory test is not kept yet, so there is nothing to recompute.
}

void Run::SpeedUp() {
  // There is no main-loop timer yet; the loop starts in fast mode anyway.
}
