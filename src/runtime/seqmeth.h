// The run-time of a sequence: every listed method is invoked on the same
// record, in list order, and the action executes the collected actions in
// that order.
#pragma once

#include "objects/seqmeth.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

class SequenceMethod_Action : public MethodRunTime_Action {
 public:
  MethodRunTime_Actions actions;  // owned

  explicit SequenceMethod_Action(const MethodRunTime_Actions& collected) : actions(collected) {}
  ~SequenceMethod_Action() override;

  void Execute() override;
  bool IsCallback() override;
};

template <int TAG>
class SequenceMethod_RunTime {
 public:
  using Methods = std::vector<MethodRunTime_TypedBase<HolderRunTime_Base>*,
                              MakeAllocator<MethodRunTime_TypedBase<HolderRunTime_Base>*, FastMemory<100>::Check<28>>>;

  HolderRunTime_Base* holder = nullptr;  // null for no methods
  Methods methods;

  explicit SequenceMethod_RunTime(SequenceMethod& o) {
    for (const Re<Method>& m : o.methods) methods.push_back(m->RunTime().Get());
    if (!o.methods.empty()) holder = o.methods[0]->HolderOf()->RunTime().Get();
  }

  // Every method is invoked, also after one reported pending; remote comes
  // only from methods that gave an action.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    MethodRunTime_Invoked result;
    MethodRunTime_Actions collected;
    for (auto* method : methods) {
      MethodRunTime_Invoked invoked = method->Invoke(record);
      result.pending = result.pending || invoked.pending;
      if (!invoked.action) continue;
      collected.push_back(invoked.action);
      result.remote = result.remote || invoked.remote;
    }
    if (!collected.empty()) result.action = new SequenceMethod_Action(collected);
    return result;
  }
  void FlagDependencies(uint32_t flags) {
    for (auto* method : methods) method->FlagDependencies(flags);
  }
  HolderRunTime_Base* HolderOf() { return holder; }
};
