// The application shell: load, set-up, main loop, commits, stop and shut-down.
#include "main/run.h"

void Run::RefreshIsCritical() {
  // The critical-memory test is not kept yet, so there is nothing to recompute.
}
