// Test support: the long-lived and object-vector pools that registries draw
// from, started once per test process.
#pragma once

#include "util/fastmem.h"

inline void StartRegistryPools() {
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<400>::Started()) FastMemory<400>::Start();
}
