// The else column's evaluator (tag -82): the column's value where it has
// one, at its own level; else the ifnull column's, at a level that absorbs
// the column's. Once the time slice is over ifnull is not started. The
// shared values reach both sub-columns.
#pragma once

#include "objects/elseco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class ElseColumn_Prototype;

template <>
class ElseColumn_Prototype<-1> {
 public:
  ElseColumn_Prototype(ElseColumn& o, const Object_Context& context)
      : column(*o.column->RunTime(context)),
        ifnull(*o.ifnull->RunTime(context)),
        source(*o.ifnull->HolderOf()->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level a = column.Get2(record, shared);
    if (a.first) return a;
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    Recno_Level b = ifnull.Get2(record, shared);
    b.second.Absorb(a.second);
    return b;
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref a = column.GetStatic2(record, shared);
    if (a) return a;
    return ifnull.GetStatic2(record, shared);
  }
  // Asked only when the column is defined on a global holder: its record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return source.CreateGlobal(); }
  Cost GetMaxCost() {
    Cost c = column.GetMaxCost();
    if (c.Value() > SecondaryColumn_CHEAP) return c;
    Cost i = ifnull.GetMaxCost();
    if (i.Value() > SecondaryColumn_CHEAP) return i;
    return c.Add(i);
  }
  void FlagDependencies(uint32_t flags) {
    column.FlagDependencies(flags);
    ifnull.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return ifnull.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return ifnull.HolderOf(); }

 private:
  ColumnRunTime_Base& column;
  ColumnRunTime_Base& ifnull;
  HolderRunTime_Base& source;  // of the records the column is defined on
};

template <>
struct SecondaryColumn_Params<-82> {
  typedef ElseColumn_Prototype<-1> Evaluator;
};
