// The application shell: load, set-up, main loop, commits, stop and shut-down.
// So far only what the lower modules call into.
#pragma once

class Run {
 public:
  // A pool mapped a new chunk: the next critical-memory test recomputes its
  // figures instead of trusting the last ones.
  static void RefreshIsCritical();
};
