// The is-empty column's evaluator (tag -21): whether the tested column's
// value is null, always a boolean record, at the tested value's level
// exactly. It never looks at the time slice: a tested column that gave up
// answers a pending true.
#pragma once

#include "objects/isecolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class IsEmptyColumn_RunTime;

template <>
class IsEmptyColumn_RunTime<-1> {
 public:
  IsEmptyColumn_RunTime(IsEmptyColumn& o, const Object_Context& context)
      : type(*o.boolholder->RunTime()),
        column(*o.column->RunTime(context)),
        source(*o.column->HolderOf()->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level v = column.Get2(record, shared);
    return Recno_Level(type.CreateBool(v.first.IsNull()), v.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    return type.CreateBool(column.GetStatic2(record, shared).IsNull());
  }
  // Asked only when the column is defined on a global holder: its record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return source.CreateGlobal(); }
  Cost GetMaxCost() { return column.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { column.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return column.HolderOf(); }

 private:
  HolderRunTime_Base& type;  // the boolean holder's
  ColumnRunTime_Base& column;
  HolderRunTime_Base& source;  // of the records the column is defined on
};

template <>
struct SecondaryColumn_Params<-21> {
  typedef IsEmptyColumn_RunTime<-1> Evaluator;
};
