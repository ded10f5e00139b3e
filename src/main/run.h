// The application shell: load, set-up, main loop, commits, stop and shut-down.
// So far only what the lower modules call into.
#pragma once

#include <cstdint>

class Run {
 public:
  // A pool mapped a new chunk: the next critical-memory test recomputes its
  // figures instead of trusting the last ones.
  static void RefreshIsCritical();
  // New work arose outside a step: the main loop runs its next step at once.
  static void SpeedUp();
  // The application's language word ("en" when none was set).
  static const char* Language();
  // The program version (the bytecode checksum plus 36); it names the data file.
  static void PutVersion(uint32_t version);
  static uint32_t GetVersion();
};
