// Test support: starting the memory pools, and the frame fixture.
#include "support/pools.h"

#include "util/fastmem.h"
#include "util/setup.h"

// Each pool is started only when it is not running yet, so every fixture in a process can call
// this.
void StartPools() {
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<400>::Started()) FastMemory<400>::Start();
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
}

void FrameTest::SetUp() {
  TempDirTest::SetUp();
  Setup::SetWorkingDirectory(Dir());
  StartPools();
  frame = std::make_unique<AutoUnlocker<String>>();
}

void FrameTest::TearDown() {
  // The frame is released first, while the test's directory is still the current directory.
  frame.reset();
  TempDirTest::TearDown();
}
