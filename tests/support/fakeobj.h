// Test support: scripted stand-ins for loaded objects. A scripted column
// (its run-time is whatever the test's Run builds; the column kinds' tests
// give it a scripted evaluator), the holder stand-in that test columns
// report, and a fake method whose invocation answers as told, records its
// receivers and yields logged fake actions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "events/depend.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "type/testkinds.h"
#include "util/level.h"
#include "util/timer.h"

class Shareable_Values;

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

// The holder object of test columns, made on first use; a description of a
// column asks for its run-time.
Holder* ScriptHolderObject();
// Frees the holder object and its run-times, if made (at a test's end).
void ScriptHolderObject_Release();

// The column object of the scripted kind. Its Run builds the run-time the
// test chooses; AlmostStatic counts how often it is asked.
class ScriptColumn : public Column {
 public:
  ScriptColumn(std::string name, bool isstatic, bool almoststatic, Script* script)
      : Column(name), isstatic(isstatic), almoststatic(almoststatic), script(script) {}

  // The holders it reports: on and type when set, else the stand-in.
  Re<Holder> HolderOf() override { return Re<Holder>::Of(on ? on : ScriptHolderObject()); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type ? type : ScriptHolderObject()); }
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
  Holder* on = nullptr;
  Holder* type = nullptr;
  int almostasked = 0;
  std::function<void(ScriptColumn&)> run;
  std::function<void(ScriptColumn&, const Object_Context&)> runwithcontext;
  Column_Vector common;
  std::vector<Column*> uses;
};

// A stand-in for a holder's run-time: only its address is compared.
const HolderRunTime_Base& ScriptHolder();

namespace methodtest {

// What fake actions did, in order: "execute a", "delete a".
inline std::vector<std::string> actionlog;

class FakeAction : public MethodRunTime_Action {
 public:
  FakeAction(std::string name, bool callback) : name(std::move(name)), callback(callback) {}
  ~FakeAction() override { actionlog.push_back("delete " + name); }
  void Execute() override {
    actionlog.push_back("execute " + name);
    if (onexecute) onexecute();
  }
  bool IsCallback() override { return callback; }

  std::string name;
  bool callback;
  std::function<void()> onexecute;
};

// A method object whose run-time answers as its fields say and records the
// receivers (as naturals, 0 for others) and the bits it was marked with.
class FakeMethod : public Method {
 public:
  FakeMethod(std::string name, Holder* holder = nullptr) : Method(name), name(name), holder(holder) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  void Run() override;

  std::string name;
  Holder* holder;
  bool action = true;
  bool pending = false;
  bool remote = false;
  bool callback = false;
  std::function<void(const Recno_Ref&)> during;  // runs inside the invocation
  std::vector<Recno_Ref> receivers;
  std::vector<uint32_t> flagged;
};

class FakeEvaluator {
 public:
  FakeMethod& o;
  explicit FakeEvaluator(FakeMethod& o) : o(o) {}
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    o.receivers.push_back(record);
    if (o.during) o.during(record);
    if (!o.action) return MethodRunTime_Invoked{nullptr, o.pending, o.remote};
    return MethodRunTime_Invoked{new FakeAction(o.name, o.callback), o.pending, o.remote};
  }
  void FlagDependencies(uint32_t flags) { o.flagged.push_back(flags); }
  HolderRunTime_Base* HolderOf() { return o.holder ? o.holder->RunTime().Get() : nullptr; }
};

inline void FakeMethod::Run() { new MethodRunTime_Adaptor<FakeEvaluator>(*this, *this); }

}  // namespace methodtest
