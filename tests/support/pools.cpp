// Test support: starting the memory pools once per test process.
#include "support/pools.h"

#include "util/fastmem.h"

void StartPools() {
  static bool started = false;
  if (started) return;
  started = true;
  FastMemory<100>::Start();
  FastMemory<0>::Start();
}
