// The unique column's strategy (tag -2): the only element of the bag's
// group at the record; null for an empty group or one of two or more. One
// Find and at most one step.
#pragma once

#include "objects/uniqueco.h"
#include "runtime/bagrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class UniqueColumn_RunTime;

template <>
class UniqueColumn_RunTime<-1> {
 public:
  explicit UniqueColumn_RunTime(UniqueColumn& o)
      : bag(*o.bag->RunTime()), key(*o.bag->HolderOf()->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    Level step(1);
    const Recno_Level result = Only(record, step);
    Level level = result.second;
    level.Absorb(step);
    return Recno_Level(result.first, level);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    Level step(1);
    const Recno_Level result = Only(record, step);
    if (result.second.Pending()) WriteWarning("ISOFF - UniqueColumn::GetStatic with pending");
    if (step.Pending()) WriteWarning("ISOFF - UniqueColumn::GetStatic with pending 2");
    return result.first;
  }
  Cost GetMaxCost() { return bag.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { bag.FlagDependencies(flags); }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return key.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return bag.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  BagRunTime_Base& bag;
  HolderRunTime_Base& key;

  // The answer at the level of the Find; step takes the level of the one
  // step, when one was made.
  Recno_Level Only(const Recno_Ref& record, Level& step) {
    BagRunTime_Found found = bag.Find(record, Recno_Ref());
    Recno_Ref element = found.first.first;
    if (element && found.second) {
      const Recno_Level next = found.second->StepNext(Recno_Ref());
      step = next.second;
      if (next.first) element.Clear();
    }
    delete found.second;
    return Recno_Level(element, found.first.second);
  }
};

template <>
struct SecondaryColumn_Params<-2> {
  typedef UniqueColumn_RunTime<-1> Evaluator;
};
