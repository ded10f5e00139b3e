// The run-time of the method that does nothing.
#pragma once

#include "objects/nopmeth.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

template <int TAG>
class NopMethod_RunTime {
 public:
  HolderRunTime_Base* holder;

  explicit NopMethod_RunTime(NopMethod& o) : holder(o.holder->RunTime().Get()) {}

  // Any receiver gets a default-built result; the receiver is not read and no record is numbered.
  MethodRunTime_Invoked Invoke(const Recno_Ref&) { return MethodRunTime_Invoked(); }
  void FlagDependencies(uint32_t) {}
  HolderRunTime_Base* HolderOf() { return holder; }
};
