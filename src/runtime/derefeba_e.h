// The dereference bag's strategy (tag -3): the source bag's group at the
// key the reference column gives; the source's cursor is returned, so a
// walk never reads the reference again.
#pragma once

#include "objects/derefeba.h"
#include "runtime/columnrt.h"
#include "runtime/secbag.h"

template <int N>
class DereferenceBag_RunTime;

template <>
class DereferenceBag_RunTime<-1> {
 public:
  explicit DereferenceBag_RunTime(DereferenceBag& o)
      : ref(*o.reference->RunTime()), source(*o.bag->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    const Recno_Level r = ref.Get2(key, nullptr);
    if (!r.first) return BagRunTime_Found(Recno_Level(Recno_Ref(), r.second), nullptr);
    if (Timer::IsOff()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(-1)), nullptr);
    BagRunTime_Found found = source.Find(r.first, start);
    found.first.second.Absorb(r.second);
    return found;
  }
  Cost GetMaxCost() {
    const Cost own = ref.GetMaxCost();
    if (own.IsTooBig()) return own;
    return own.Add(source.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    ref.FlagDependencies(flags);
    source.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return source.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return ref.HolderOf(); }

 private:
  ColumnRunTime_Base& ref;
  BagRunTime_Base& source;
};

template <>
struct SecondaryBag_Params<-3> {
  typedef DereferenceBag_RunTime<-1> Evaluator;
};
