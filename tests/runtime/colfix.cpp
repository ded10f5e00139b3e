// Test support for column evaluation.
#include "colfix.h"

#include "main/run.h"
#include "objects/conholdr.h"
#include "persist/store.h"
#include "runtime/shareabl.h"
#include "support/pools.h"
#include "support/runcycle.h"
#include "type/recno.h"
#include "util/setup.h"
#include "util/timer.h"

// The working directory is pointed at the fresh temporary directory before the store is set up, so
// the data file lands there. The frame is made last, so its unlocker wraps only the test body.
void ColumnTest::SetUp() {
  TempDirTest::SetUp();
  Setup::SetWorkingDirectory(Dir());
  StartPools();
  Run::PutVersion(4321);
  Timer::Setup();
  Persistent::Setup();
  Depend::Setup();
  Depend::Start();
  Shareable::Start();
  frame = std::make_unique<AutoUnlocker<String>>();
}

// The slice is switched back on and the value cache is dropped first. The frame goes before the
// run cycle closes. The store is shut down with true, unlike Restart's false, before the temporary
// directory is removed.
void ColumnTest::TearDown() {
  SliceOff(false);
  ReleaseValues();
  ScriptHolderObject_Release();
  Shareable::Stop();
  frame.reset();
  RunCycle_Close();
  Persistent::Shutdown(true);
  TempDirTest::TearDown();
}

// The frame is released before the commit and made anew after it, so no frame is open while the
// run cycle commits.
void ColumnTest::Commit() {
  frame.reset();
  RunCycle_Commit(false);
  frame = std::make_unique<AutoUnlocker<String>>();
}

// The working directory is left as it is, so the store reopens the same data file. Shareable is
// neither stopped nor started again.
void ColumnTest::Restart() {
  frame.reset();
  RunCycle_Close();
  Persistent::Shutdown(false);
  Persistent::Setup();
  Depend::Setup();
  Depend::Start();
  frame = std::make_unique<AutoUnlocker<String>>();
}

void ColumnTest::RecalculateAll() {
  // At most 1000 steps are taken, so a graph that never settles returns with the engine still
  // busy.
  for (int i = 0; i < 1000 && !Depend::Empty(); i++) Depend::Step(0);
}

void ColumnTest::ReleaseValues() { Recno::Reset(); }

void ColumnTest::SliceOff(bool off) { Timer_data.isoff = off; }

// This sets the same flag as SliceOff(true), so a script with sliceoff switches the slice off in
// the middle of its own Get.
void ScriptEvaluator::ColumnTest_SliceOff() { Timer_data.isoff = true; }
