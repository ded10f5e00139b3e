// The run-time of a method that invokes one of two methods on the same
// record, chosen by a boolean column.
#pragma once

#include "objects/cndmeth.h"
#include "runtime/columnrt.h"
#include "runtime/methodrt.h"

// Built once per method by ConditionalMethod::Run through MethodRunTime_Adaptor; the run-times of
// the condition and of both branches are resolved at construction and held as references.
template <int TAG>
class ConditionalMethod_RunTime {
 public:
  ColumnRunTime_Base& condition;
  MethodRunTime_Base& iftrue;
  MethodRunTime_Base& iffalse;

  explicit ConditionalMethod_RunTime(ConditionalMethod& o)
      : condition(*o.condition->RunTime().Get()),
        iftrue(*o.iftrue->RunTime().Get()),
        iffalse(*o.iffalse->RunTime().Get()) {}

  // A null condition invokes neither method, and the result is pending only if the condition's
  // level is. Otherwise the chosen method runs on the same record, and the result is pending when
  // either that method or the condition is.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Level c = condition.Get(record);
    if (!c.first) return MethodRunTime_Invoked{nullptr, c.second.Pending(), false};
    MethodRunTime_Invoked invoked = (c.first->GetBool() ? iftrue : iffalse).Invoke(record);
    invoked.pending = invoked.pending || c.second.Pending();
    return invoked;
  }
  void FlagDependencies(uint32_t flags) {
    condition.FlagDependencies(flags);
    iftrue.FlagDependencies(flags);
    iffalse.FlagDependencies(flags);
  }
  // The holder is the one the condition reads; both methods are invoked on that same record.
  HolderRunTime_Base* HolderOf() { return const_cast<HolderRunTime_Base*>(&condition.HolderOf()); }
};
