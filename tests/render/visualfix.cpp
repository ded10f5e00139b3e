// Test support for the visual framework over the real engine.
#include "visualfix.h"

#include "main/run.h"
#include "objects/conholdr.h"
#include "objects/freeco.h"
#include "objects/nulcolum.h"
#include "persist/store.h"
#include "render/gui.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/permanco.h"
#include "support/displaydown.h"
#include "support/pools.h"
#include "support/runcycle.h"
#include "type/change.h"
#include "type/recno.h"
#include "util/guid.h"
#include "util/setup.h"
#include "util/timer.h"

// Builds the chain the tests write through: the naturals holder, a null column over it, and the
// free column "Shade" over that null column; its runtime is kept for Write and Value.
void VisualTest::SetUp() {
  TempDirTest::SetUp();
  Setup::SetWorkingDirectory(Dir());
  StartPools();
  Run::PutVersion(4321);
  Run::InstallPresentationHooks();
  Timer::Setup();
  Persistent::Setup();
  Depend::Setup();
  Depend::Start();
  Guid::Setup();
  Guid::Start();
  frame = std::make_unique<AutoUnlocker<String>>();
  naturals = new ConstantHolder();
  deflt = new NullColumn(Re<Holder>(*naturals), Re<Holder>(*naturals), "Shade_Default");
  shade = new FreeColumn(Re<Column>(*deflt), "Shade");
  shadert = shade->RunTime().Get();
}

void VisualTest::TearDown() {
  Gui::Shutdown();  // the queued events before their foundries
  Display_TearDown(foundries, drop);
  Timer_data.isoff = false;
  delete shadert;
  // The holder and null column may never have made a runtime, so each is deleted only when
  // counted, and always before the object that owns it.
  if (deflt->RunTimeCount()) delete deflt->RunTime().Get();
  if (naturals->RunTimeCount()) delete naturals->RunTime().Get();
  delete shade;
  delete deflt;
  delete naturals;
  frame.reset();
  Guid::Stop();
  Guid::Shutdown();
  RunCycle_Close();
  Persistent::Shutdown(true);
  TempDirTest::TearDown();
}

Visual_Foundry& VisualTest::MakeFoundry(const char* name, bool usetimer) {
  foundries.push_back(new Visual_Foundry(Naturals(), name, usetimer));
  return *foundries.back();
}

// The frame is released so the store commits with the pool empty, then a new one serves the rest;
// after-flush visits foundries in the reverse order of before-flush.
void VisualTest::Commit() {
  Gui::Flush();
  for (Visual_Foundry* f : foundries) f->BeforeFlush();
  frame.reset();
  RunCycle_Commit(true);
  frame = std::make_unique<AutoUnlocker<String>>();
  for (auto f = foundries.rbegin(); f != foundries.rend(); ++f) (*f)->AfterFlush();
  Gui::AfterFlush();
}

void VisualTest::RecalculateAll() {
  // At most 1000 steps, so a dependency loop that never empties stops the call quietly instead of
  // hanging the test.
  for (int i = 0; i < 1000 && !Depend::Empty(); i++) Depend::Step(0);
}

bool VisualTest::StepDisplay() {
  Run::ResetStepTime();
  bool worked = false;
  // Step sits left of the or, so every foundry steps even after one reports work; the result is
  // true if any did.
  for (Visual_Foundry* f : foundries) worked = f->Step() || worked;
  return worked;
}

void VisualTest::Write(Natural record, Natural value) {
  Natural version = PermanentColumn::NOVERSION;
  // A zero value writes an empty reference, so Value reads 0 back for it.
  Change change(Change::REPLACE, value ? N(value) : Recno_Ref());
  shadert->Apply(N(record), version, change);
}

Natural VisualTest::Value(Natural record) {
  Recno_Level v = shadert->Get2(N(record), nullptr);
  // An unset value also reads as 0.
  return v.first ? v.first->GetNatural() : 0;
}

Recno_Ref VisualTest::N(Natural n) { return Naturals().CreateNatural(n); }

HolderRunTime_Base& VisualTest::Naturals() { return *naturals->RunTime(); }

ColumnRunTime_Base& VisualTest::Shade() { return *shadert; }

void ReaderInstance::Update() {
  updates++;
  // The stored column has no value for no record.
  Recno_Level v = GetRecno() ? GetFor0(column, GetRecno()) : Recno_Level(Recno_Ref(), Level(1));
  value = v.first ? v.first->GetNatural() : 0;
  level = v.second;
  // These results are dropped; only the reads matter.
  for (const Recno_Ref& r : also) GetFor(column, r);
  if (then) then(*this);
}

bool ReaderInstance::Consume(const Key& key, bool wontretry) {
  // Both vectors grow together, one entry per call at the same index.
  consumed.push_back(key.Name());
  wontretries.push_back(wontretry);
  return accept;
}
