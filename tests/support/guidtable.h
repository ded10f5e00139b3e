// Test support: a data file (program version 77) with the GUID table over
// it, opened and closed in the order the shell runs them.
#pragma once

#include "main/run.h"
#include "persist/store.h"
#include "util/guid.h"

inline void OpenGuidTable() {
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
