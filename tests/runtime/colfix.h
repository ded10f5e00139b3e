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
  // Switches the evaluation time slice off or on.
  static void SliceOff(bool off);

  FakeClock clock{5000000};

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
};

// What a scripted evaluator answers and what it saw.
struct Script {
  // The value for a record of natural n: n + offset, null when nulls is set.
  Natural offset = 1000;
  bool nulls = false;
  Level level = Level(1);
  Cost cost = Cost(0);
  uint32_t work = 0;  // units counted by one Get
  std::vector<Depend_PrimarySegment> reads;
  bool sliceoff = false;  // Get switches the time slice off

  int gets = 0, statics = 0, costs = 0, reverses = 0;
  std::vector<uint32_t> flagged;
  Shareable_Values* lastshared = reinterpret_cast<Shareable_Values*>(1);

  Recno_Ref Value(const Recno_Ref& record) const {
    if (nulls || !record) return Recno_Ref();
    return TestNatural::Make(record->GetNatural() + offset);
  }
};

// The holder objects of test columns; their run-times are never asked.
Holder* ScriptHolderObject();

// The column object of the scripted kind. Its Run builds the run-time the
// test chooses; AlmostStatic counts how often it is asked.
class ScriptColumn : public Column {
 public:
  ScriptColumn(std::string name, bool isstatic, bool almoststatic, Script* script)
      : Column(name), isstatic(isstatic), almoststatic(almoststatic), script(script) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  bool Static() override { return isstatic; }
  bool AlmostStatic() override {
    almostasked++;
    return almoststatic;
  }
  void Run() override {
    if (run) run(*this);
  }
  void RunWithContext2(const Object_Context& context) override {
    if (runwithcontext)
      runwithcontext(*this, context);
    else
      Column::RunWithContext2(context);
  }
  const Column_Vector& Common() override { return common; }
  void DirectlyAccessible2(Column_Set& set) override {
    for (Column* c : uses) c->DirectlyAccessible(set);
  }

  bool isstatic;
  bool almoststatic;
  Script* script;
  int almostasked = 0;
  std::function<void(ScriptColumn&)> run;
  std::function<void(ScriptColumn&, const Object_Context&)> runwithcontext;
  Column_Vector common;
  std::vector<Column*> uses;
};

// A stand-in for a holder's run-time: only its address is compared.
const HolderRunTime_Base& ScriptHolder();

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
