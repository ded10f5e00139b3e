// The conditional bag's strategy (tag -1): the group of one of two bags,
// chosen per key by a boolean column; the chosen bag's cursor is returned.
#pragma once

#include "objects/conditba.h"
#include "runtime/columnrt.h"
#include "runtime/secbag.h"

template <int N>
class ConditionalBag_RunTime;

template <>
class ConditionalBag_RunTime<-1> {
 public:
  explicit ConditionalBag_RunTime(ConditionalBag& o)
      : condition(*o.condition->RunTime()), iftrue(*o.iftrue->RunTime()), iffalse(*o.iffalse->RunTime()) {}

  // The condition is read without shared values. A null condition gives a null group at its own
  // level and no cursor. Once the time slice is over, no bag is searched and the result is pending
  // at level -1. Otherwise the chosen bag's group and cursor are returned, with its level merged
  // with the condition's.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    const Recno_Level c = condition.Get2(key, nullptr);
    if (!c.first) return BagRunTime_Found(Recno_Level(Recno_Ref(), c.second), nullptr);
    if (Timer::IsOff()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(-1)), nullptr);
    BagRunTime_Found found = (c.first->GetBool() ? iftrue : iffalse).Find(key, start);
    found.first.second.Absorb(c.second);
    return found;
  }
  // A too-big condition cost is final. A too-big iftrue cost is added to it without looking at
  // iffalse. Otherwise the cost is the condition's plus the dearer branch's.
  Cost GetMaxCost() {
    const Cost own = condition.GetMaxCost();
    if (own.IsTooBig()) return own;
    const Cost yes = iftrue.GetMaxCost();
    if (yes.IsTooBig()) return own.Add(yes);
    return own.Add(yes.Max(iffalse.GetMaxCost()));
  }
  void FlagDependencies(uint32_t flags) {
    condition.FlagDependencies(flags);
    iftrue.FlagDependencies(flags);
    iffalse.FlagDependencies(flags);
  }
  // Type and holder are both taken from the iftrue bag.
  const HolderRunTime_Base& TypeOf() { return iftrue.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return iftrue.HolderOf(); }

 private:
  ColumnRunTime_Base& condition;
  BagRunTime_Base& iftrue;
  BagRunTime_Base& iffalse;
};

template <>
struct SecondaryBag_Params<-1> {
  typedef ConditionalBag_RunTime<-1> Evaluator;
};
