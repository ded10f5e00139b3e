// The enumerated bag's strategy (tag -4): the group of the listed bag that
// the selector's natural picks (1 the first), read statically; the chosen
// bag's answer and cursor pass on untouched.
#pragma once

#include <vector>

#include "objects/enumerba.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

template <int N>
class EnumeratedBag_RunTime;

template <>
class EnumeratedBag_RunTime<-1> {
 public:
  using Sources = std::vector<BagRunTime_Base*, MakeAllocator<BagRunTime_Base*, FastMemory<100>::Check<27>>>;

  // An empty list is refused before anything is looked up.
  explicit EnumeratedBag_RunTime(EnumeratedBag& o);

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    const Recno_Ref selector = ref.GetStatic2(key, nullptr);
    if (selector) {
      const Natural i = selector->GetNatural();
      if (i >= 1 && i <= sources.size() && sources[i - 1]) return sources[i - 1]->Find(key, start);
    }
    return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
  }
  Cost GetMaxCost() {
    Cost cost(0);
    for (BagRunTime_Base* source : sources) {
      if (!source) continue;
      cost = cost.Max(source->GetMaxCost());
      if (cost.IsTooBig()) break;
    }
    return cost;
  }
  void FlagDependencies(uint32_t flags) {
    for (BagRunTime_Base* source : sources)
      if (source) source->FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
  Sources sources;
  ColumnRunTime_Base& ref;
};

template <>
struct SecondaryBag_Params<-4> {
  typedef EnumeratedBag_RunTime<-1> Evaluator;
};
