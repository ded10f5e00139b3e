// The conditional column's evaluator (tag -30): the value of iftrue or of
// iffalse as the condition decides, at a level never below the condition's.
// A null condition picks neither branch; once the time slice is over no
// branch is started. The shared values reach all three sub-columns.
#pragma once

#include "objects/cndcolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class ConditionalColumn_Prototype;

template <>
class ConditionalColumn_Prototype<-1> {
 public:
  ConditionalColumn_Prototype(ConditionalColumn& o, const Object_Context& context)
      : condition(*o.condition->RunTime(context)),
        iftrue(*o.iftrue->RunTime(context)),
        iffalse(*o.iffalse->RunTime(context)),
        source(*o.iftrue->HolderOf()->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level c = condition.Get2(record, shared);
    if (!c.first) return c;
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    Recno_Level b = (c.first->GetBool() ? iftrue : iffalse).Get2(record, shared);
    c.second.Absorb(b.second);
    return Recno_Level(b.first, c.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref c = condition.GetStatic2(record, shared);
    if (!c) return c;
    return (c->GetBool() ? iftrue : iffalse).GetStatic2(record, shared);
  }
  // Asked only when the column is defined on a global holder: its record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return source.CreateGlobal(); }
  // The condition's cost and the dearer branch's.
  Cost GetMaxCost() {
    Cost c = condition.GetMaxCost();
    if (c.Value() > SecondaryColumn_CHEAP) return c;
    Cost t = iftrue.GetMaxCost();
    if (t.Value() > SecondaryColumn_CHEAP) return t;
    return c.Add(t.Max(iffalse.GetMaxCost()));
  }
  void FlagDependencies(uint32_t flags) {
    condition.FlagDependencies(flags);
    iftrue.FlagDependencies(flags);
    iffalse.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return iftrue.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return iftrue.HolderOf(); }

 private:
  ColumnRunTime_Base& condition;
  ColumnRunTime_Base& iftrue;
  ColumnRunTime_Base& iffalse;
  HolderRunTime_Base& source;  // of the records the column is defined on
};

template <>
struct SecondaryColumn_Params<-30> {
  typedef ConditionalColumn_Prototype<-1> Evaluator;
};
