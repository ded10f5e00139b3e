// The application shell: load, set-up, main loop, commits, stop and shut-down.
#include "main/run.h"

namespace {
uint32_t Run_version = 0;
}  // namespace

void Run::RefreshIsCritical() {
  // The critical-memory test is not kept yet, so there is nothing to recompute.
}

void Run::SpeedUp() {
  // There is no main-loop timer yet; the loop starts in fast mode anyway.
}
const char* Run::Language() { return "en"; }

void Run::PutVersion(uint32_t version) { Run_version = version; }

uint32_t Run::GetVersion() { return Run_version; }
