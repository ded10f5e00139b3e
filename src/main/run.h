// The application shell: load, set-up, main loop, commits, stop and shut-down.
// So far the load of the program's bytecode and what the lower modules call
// into.
#pragma once

#include "type/natural.h"

class Run {
 public:
  // Reads the program's bytecode: the working directory's file first, the
  // executable directory's when that fails or is missing; no usable file is
  // a fatal error. Returns the bytecode checksum.
  static Natural Load();
  // The program version (bytecode checksum + 36) that names the data file.
  static void PutVersion(Natural version);
  static Natural GetVersion();
  // The working directory's bytecode failed to load and the executable
  // directory's copy was used.
  static bool WorkingBytecodeFailed();

  // A pool mapped a new chunk: the next critical-memory test recomputes its
  // figures instead of trusting the last ones.
  static void RefreshIsCritical();
  // New work arose outside a step: the main loop runs its next step at once.
  static void SpeedUp();
  // The application's language word ("en" when none was set).
  static const char* Language();
};
