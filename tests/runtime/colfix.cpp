// Test support for column evaluation.
#include "colfix.h"

#include "main/run.h"
#include "objects/conholdr.h"
#include "persist/store.h"
#include "runtime/shareabl.h"
#include "support/pools.h"
#include "type/recno.h"
#include "util/setup.h"
#include "util/timer.h"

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

void ColumnTest::TearDown() {
  SliceOff(false);
  Shareable::Stop();
  frame.reset();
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
  Persistent::Shutdown(true);
  TempDirTest::TearDown();
}

void ColumnTest::Commit() {
  frame.reset();
  Depend::Sync();
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  for (unsigned phase : {6u, 5u, 4u, 3u}) Depend::AfterFlush(phase);
  Recno::Reset();
  Depend::AfterFlush(2);
  {
    AutoUnlocker<String> after;
    Depend::AfterFlush(1);
    Store_Flushable::AfterFlush();
    Depend::AfterFlush(0);
  }
  frame = std::make_unique<AutoUnlocker<String>>();
}

void ColumnTest::RecalculateAll() {
  for (int i = 0; i < 1000 && !Depend::Empty(); i++) Depend::Step(0);
}

void ColumnTest::SliceOff(bool off) { Timer_data.isoff = off; }

void ScriptEvaluator::ColumnTest_SliceOff() { Timer_data.isoff = true; }

Holder* ScriptHolderObject() {
  static Holder* holder = new ConstantHolder();
  return holder;
}

const HolderRunTime_Base& ScriptHolder() {
  static int holder;
  return *reinterpret_cast<const HolderRunTime_Base*>(&holder);
}
