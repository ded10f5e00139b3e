// The nest column's evaluator (tag -17): the pair of a record and the nested
// column's value at it, at that value's level. A null value gives null, not
// a pair with a null tail; a null record gives null without asking the
// nested column, since a pair always has a head.
#pragma once

#include "objects/nestco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class NestColumn_RunTime;

template <>
class NestColumn_RunTime<-1> {
 public:
  NestColumn_RunTime(NestColumn& o, const Object_Context& context)
      : type(*o.holder->RunTime()), column(*o.column->RunTime(context)) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    if (!record) return Recno_Level(Recno_Ref(), Level(1));
    Recno_Level v = column.Get2(record, shared);
    if (!v.first) return v;
    return Recno_Level(type.CreateBuild(record, v.first), v.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    if (!record) return Recno_Ref();
    Recno_Ref v = column.GetStatic2(record, shared);
    if (!v) return v;
    return type.CreateBuild(record, v);
  }
  // The record the pair was made for.
  Recno_Ref Reverse(const Recno_Ref& value, bool&) {
    if (!value) return Recno_Ref();
    return type.GetHead(value);
  }
  Cost GetMaxCost() { return column.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { column.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return column.HolderOf(); }

 private:
  HolderRunTime_Base& type;  // the pair holder's
  ColumnRunTime_Base& column;
};

template <>
struct SecondaryColumn_Params<-17> {
  typedef NestColumn_RunTime<-1> Evaluator;
};
