// The dereference column's evaluators: the column evaluated on the record
// the row refers to. Tag -27 serves a row that declares itself never null,
// tag -20 any other; both test the reference, since a row's promise does
// not cover every record it may be asked for. The column is evaluated on
// another record, so it runs in the empty context without shared values.
#pragma once

#include "objects/dercolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class DereferenceColumn_NotNull;

template <>
class DereferenceColumn_NotNull<-1> {
 public:
  DereferenceColumn_NotNull(DereferenceColumn& o, const Object_Context& context)
      : row(*o.row->RunTime(context)), column(*o.column->RunTime()) {}

  // A null reference answers at its own level; once the time slice is over
  // the column is not started.
  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level r = row.Get2(record, shared);
    if (!r.first) return r;
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    Recno_Level v = column.Get2(r.first, nullptr);
    v.second.Absorb(r.second);
    return v;
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref r = row.GetStatic2(record, shared);
    if (!r) return r;
    return column.GetStatic2(r, nullptr);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) {
    Recno_Ref r = column.Reverse(value, after);
    if (!r) return r;
    return row.Reverse(r, after);
  }
  Cost GetMaxCost() {
    Cost c = row.GetMaxCost();
    if (c.Value() > SecondaryColumn_CHEAP) return c;
    return c.Add(column.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    row.FlagDependencies(flags);
    column.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return column.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return row.HolderOf(); }

 protected:
  ColumnRunTime_Base& row;     // in the dereference column's context
  ColumnRunTime_Base& column;  // in the empty context
};

template <int N>
class DereferenceColumn_Static;

template <>
class DereferenceColumn_Static<-1> : public DereferenceColumn_NotNull<-1> {
 public:
  DereferenceColumn_Static(DereferenceColumn& o, const Object_Context& context)
      : DereferenceColumn_NotNull<-1>(o, context) {}
};

template <>
struct SecondaryColumn_Params<-27> {
  typedef DereferenceColumn_NotNull<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-20> {
  typedef DereferenceColumn_Static<-1> Evaluator;
};
