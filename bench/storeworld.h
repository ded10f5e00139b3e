// Benchmark support: the pools and a data file with its stable store, for
// benchmarks that need the store but not the dependency engine.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "main/run.h"
#include "persist/store.h"
#include "type/natural.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/stable.h"
#include "benchdir.h"

// Enters a new directory vyl-bench-<name>-* of the process's folder, starts the pools and sets
// up the data file of application version `version` and the stable store.
inline void BenchStore_Start(const std::string& name, Natural version) {
  std::string pattern = BenchTempPattern("vyl-bench-" + name + "-");
  const char* dir = mkdtemp(pattern.data());
  if (!dir) std::abort();
  Setup::SetWorkingDirectory(dir);
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
  Run::PutVersion(version);
  Persistent::Setup();
  Stable::Setup();
}
