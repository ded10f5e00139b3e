// Test support for the dependency engine: the data file, the engine's
// lifecycle and commits in the order the shell runs them.
#include "events/dependfix.h"

#include "main/run.h"
#include "persist/store.h"
#include "support/pools.h"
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
void DependTest::Close() {
  Depend::Stop();
  Store_Flushable::SyncAll();
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  Depend::AfterFlush(7);
  Store_Flushable::AfterFlush();
  Depend::AfterFlush(0);
  Recno::Reset();
  Depend::Shutdown();
}

void DependTest::Commit() {
  frame.reset();
  Depend::Sync();
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  for (unsigned phase : {6u, 5u, 4u, 3u}) Depend::AfterFlush(phase);
  Recno::Reset();
  Depend::AfterFlush(2);
  // Nothing of the engine may survive in the general pool.
  FastMemory<0>::Stop();
  FastMemory<0>::Start();
  {
    AutoUnlocker<String> after;
    Depend::AfterFlush(1);
    Store_Flushable::AfterFlush();
    Depend::AfterFlush(0);
  }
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
