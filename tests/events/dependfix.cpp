// Test support for the dependency engine: the data file, the engine's
// lifecycle and commits in the order the shell runs them.
#include "events/dependfix.h"

#include "main/run.h"
#include "persist/store.h"
#include "support/pools.h"
#include "support/runcycle.h"
#include "type/recno.h"
#include "util/setup.h"
#include "util/timer.h"

void DependTest::SetUp() {
  TempDirTest::SetUp();
  Setup::SetWorkingDirectory(Dir());
  StartPools();
  Run::PutVersion(4321);
  Timer::Setup();
  Open();
  frame = std::make_unique<AutoUnlocker<String>>();
}

void DependTest::TearDown() {
  frame.reset();
  Close();
  Persistent::Shutdown(true);
  TempDirTest::TearDown();
}

void DependTest::Open() {
  Persistent::Setup();
  Depend::Setup();
  Depend::Start();
}

// The stop of a run: the engine stops, then the last store flush.
void DependTest::Close() { RunCycle_Close(); }

void DependTest::Commit() {
  frame.reset();
  RunCycle_Commit(true);
  frame = std::make_unique<AutoUnlocker<String>>();
}

void DependTest::Restart() {
  frame.reset();
  Close();
  Persistent::Shutdown(false);
  FastMemory<0>::Stop();
  FastMemory<0>::Start();
  Open();
  frame = std::make_unique<AutoUnlocker<String>>();
}
