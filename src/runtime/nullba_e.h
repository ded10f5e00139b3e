// The null bag's strategy: every group is empty.
#pragma once

#include "objects/nullba.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

template <int N>
class NullBag_RunTime;

template <>
class NullBag_RunTime<-1> {
 public:
  // The element and group holders' run-times are kept only to answer TypeOf and HolderOf.
  explicit NullBag_RunTime(NullBag& o) : type(*o.base->RunTime()), holder(*o.holder->RunTime()) {}

  // Every group is empty for any start: null at level 1 with no cursor, so the cost is zero and
  // there is no dependency to flag.
  BagRunTime_Found Find(const Recno_Ref&, const Recno_Ref&) {
    return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
  }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
};
