// The run-time of a method invoked on the record a column refers to.
#pragma once

#include "objects/dermeth.h"
#include "runtime/columnrt.h"
#include "runtime/methodrt.h"

// TAG is not read in the body; the adaptor in dermeth.cpp instantiates it with -1.
template <int TAG>
class DereferenceMethod_RunTime {
 public:
  ColumnRunTime_Base& reference;
  MethodRunTime_Base& method;

  explicit DereferenceMethod_RunTime(DereferenceMethod& o)
      : reference(*o.reference->RunTime().Get()), method(*o.method->RunTime().Get()) {}

  // A null target yields no result, pending only when the reference's level is, and the method is
  // not invoked; otherwise the method's answer is also pending when the reference's level is.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Level target = reference.Get(record);
    if (!target.first) return MethodRunTime_Invoked{nullptr, target.second.Pending(), false};
    MethodRunTime_Invoked invoked = method.Invoke(target.first);
    invoked.pending = invoked.pending || target.second.Pending();
    return invoked;
  }
  void FlagDependencies(uint32_t flags) {
    reference.FlagDependencies(flags);
    method.FlagDependencies(flags);
  }
  // The holder of the records Invoke takes, with const cast away.
  HolderRunTime_Base* HolderOf() { return const_cast<HolderRunTime_Base*>(&reference.HolderOf()); }
};
