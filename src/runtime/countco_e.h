// The count column's run-time (tag -14): the splitting engine over the
// source bag with CountColumn_Value, always behind the stored strategy.
#pragma once

#include "objects/countco.h"
#include "runtime/bagrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/splittco.h"

template <int N>
class CountColumn_RunTime;

template <>
class CountColumn_RunTime<-1> : public SplittingColumn<CountColumn_Value, BagRunTime_Base> {
 public:
  typedef SplittingColumn<CountColumn_Value, BagRunTime_Base> Base;

  explicit CountColumn_RunTime(CountColumn& o)
      : CountColumn_RunTime(o.naturalholder->RunTime().Get(), o.source->RunTime().Get(),
                            o.source->HolderOf()->RunTime().Get(), o.source->Base()->RunTime().Get(),
                            o.GetName()) {}
  CountColumn_RunTime(CountColumn& o, const Object_Context&) : CountColumn_RunTime(o) {}
  // natural: holder of the answers; source: the bag counted; key, element:
  // holders of its groups and elements.
  CountColumn_RunTime(HolderRunTime_Base* natural, BagRunTime_Base* source, HolderRunTime_Base* key,
                      HolderRunTime_Base* element, const char* name)
      : Base(MakeInstance(natural, source), source, true, key, element, name),
        natural(*natural),
        key(*key),
        source(*source) {}

  Recno_Level Get(const Recno_Ref& group, Shareable_Values*) { return Base::Get(group); }
  Recno_Ref GetStatic(const Recno_Ref& group, Shareable_Values* shared) { return Get(group, shared).first; }
  Cost GetMaxCost() { return Cost(1); }
  // The source bag is marked only when the engine takes the bits new.
  void FlagDependencies(uint32_t flags) {
    if (SetFlag(flags)) source.FlagDependencies(flags);
  }
  // Reversible only over a global key holder, whose one record this is.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return key.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return natural; }
  const HolderRunTime_Base& HolderOf() { return source.HolderOf(); }

 private:
  static CountColumn_Instance MakeInstance(HolderRunTime_Base* natural, BagRunTime_Base* source) {
    CountColumn_Instance i;
    i.type = natural;
    i.bag = source;
    return i;
  }

  HolderRunTime_Base& natural;
  HolderRunTime_Base& key;
  BagRunTime_Base& source;
};

template <>
struct SecondaryColumn_Params<-14> {
  typedef CountColumn_RunTime<-1> Evaluator;
};
