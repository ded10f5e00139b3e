// Test support for column evaluation: a fresh data file and dependency
// engine per test with commits as the shell runs them, and a scripted test
// kind whose evaluator answers the value, level, cost and work it is told,
// reads the data segments it is told and counts its calls.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "events/depend.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "runtime/seccol.h"
#include "support/fakeclock.h"
#include "support/fakeobj.h"
#include "support/testdir.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "type/testkinds.h"
#include "util/autounlo.h"

class ColumnTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A commit: the engine's flush phases around the store's flush, the value
  // slots dropped and the general pool emptied.
  void Commit();
  // Ends the run and starts a new one on the same data file; the caller
  // drops every table of the store before and makes them anew after.
  void Restart();
  // Runs the engine until it is idle.
  void RecalculateAll();
  // Drops the value cache, as the shell's stop does before the run-times go.
  static void ReleaseValues();
  // Switches the evaluation time slice off or on.
  static void SliceOff(bool off);

  FakeClock clock{5000000};

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
};

class ScriptEvaluator {
 public:
  Script& s;
  explicit ScriptEvaluator(ScriptColumn& o) : s(*o.script) {}
  ScriptEvaluator(ScriptColumn& o, const Object_Context&) : s(*o.script) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    s.statics++;
    s.lastshared = shared;
    return s.Value(record);
  }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    s.gets++;
    s.lastshared = shared;
    Counter::Increase(s.work);
    for (Depend_PrimarySegment segment : s.reads) Depend::SegmentRead(segment);
    if (s.sliceoff) ColumnTest_SliceOff();
    return Recno_Level(s.Value(record), s.level);
  }
  Cost GetMaxCost() {
    s.costs++;
    return s.cost;
  }
  void FlagDependencies(uint32_t flags) { s.flagged.push_back(flags); }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) {
    s.reverses++;
    after = true;
    return value;
  }
  const HolderRunTime_Base& TypeOf() { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() { return ScriptHolder(); }

 private:
  static void ColumnTest_SliceOff();
};

// Tags of the scripted kind (any negative numbers no real kind uses).
template <>
struct SecondaryColumn_Params<-1001> {
  typedef ScriptEvaluator Evaluator;
};

inline Recno_Ref N(Natural n) { return TestNatural::Make(n); }
inline Natural Nat(const Recno_Ref& r) { return r ? r->GetNatural() : 0; }
