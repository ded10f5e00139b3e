// Test support: a data file (program version 77) with the GUID table over
// it, opened and closed in the order the shell runs them. The data file goes
// in the current directory (the test's own), whatever an earlier test in the
// same process left as the working directory.
#pragma once

#include <unistd.h>

#include <climits>

#include "main/run.h"
#include "persist/store.h"
#include "util/guid.h"
#include "util/setup.h"

inline void OpenGuidTable() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) Setup::SetWorkingDirectory(cwd);
  Run::PutVersion(77);
  Persistent::Setup();
  Guid::Setup();
  Guid::Start();
}

inline void CloseGuidTable() {
  Guid::Stop();
  Guid::Shutdown();
  Persistent::Shutdown(true);
}
