// The stored column's strategies: the kept column read through the stored
// wrapper's cache (tag -83), or, over a static column, its values kept in
// the record value cache until the cache is next emptied (tag -87).
#pragma once

#include "error/errors.h"
#include "objects/storedco.h"
#include "runtime/seccol.h"
#include "type/recnoval.h"
#include "util/timer.h"

template <int N>
class StoredColumn_RunTime;

template <>
class StoredColumn_RunTime<-1> {
 public:
  // The kept column's run-time in the empty context.
  ColumnRunTime_Base& column;

  explicit StoredColumn_RunTime(StoredColumn& o) : column(*o.column->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) { return column.Get2(record, nullptr); }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    return column.GetStatic2(record, shared);
  }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t flags) { column.FlagDependencies(flags); }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) { return column.Reverse(value, after); }
  const HolderRunTime_Base& TypeOf() { return column.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return column.HolderOf(); }
};

template <int N>
class StoredColumn_Static;

template <>
class StoredColumn_Static<-1> : public StoredColumn_RunTime<-1> {
 public:
  Recno_ValueUser cache;

  explicit StoredColumn_Static(StoredColumn& o) : StoredColumn_RunTime<-1>(o) {}

  // The kept column's value, computed once until the value cache is emptied.
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_ValueGetter getter(cache, record);
    Level level;
    Recno_Value kept = getter.GetValue(level);
    if (!kept.IsNone()) return Recno_Ref(kept.GetRecno());
    Recno_Ref value = column.GetStatic2(record, shared);
    getter.ReplaceValue(value ? Recno_Value::Object(value.ref) : Recno_Value::Code(0), 0, Level(1));
    if (Timer::IsOff()) WriteWarning("ISOFF - StoredColumn_Static - storing static value when timer is off");
    return value;
  }
};

template <>
struct SecondaryColumn_Params<-83> {
  typedef StoredColumn_RunTime<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-87> {
  typedef StoredColumn_Static<-1> Evaluator;
};
