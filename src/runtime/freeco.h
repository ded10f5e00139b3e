// The free column's run-time: a permanent column whose records without a
// value read the default column statically, and whose real changes go to the
// open export files (or, with protocol tracing on, to the warning log).
#pragma once

#include "runtime/columnrt.h"
#include "runtime/permanco.h"

class FreeColumn;

class FreeColumn_Base : public PermanentColumn {
 public:
  FreeColumn_Base(HolderRunTime_Base* key, HolderRunTime_Base* value, const char* name)
      : PermanentColumn(key, value, name) {}

  bool IsFree() override { return true; }
  // A plain read (no version, a COPY) or a write; never pending.
  bool Apply0(const Recno_Ref& recno, Natural& version, Change& change) override;
  void SetValue(const Recno_Ref& recno, const Recno_Ref& value) override;
  void FlagDependencies(uint32_t) {}
};

template <int tag>
class FreeColumn_RunTime;

template <int tag>
struct FreeColumn_Params;

template <>
struct FreeColumn_Params<-1> {
  typedef ColumnRunTime_Base Deflt;
};

// The evaluator of the changeable adaptor of free columns.
template <>
class FreeColumn_RunTime<-1> : public FreeColumn_Base {
 public:
  FreeColumn_Params<-1>::Deflt& deflt;

  explicit FreeColumn_RunTime(FreeColumn& o);

  Recno_Ref CalculateDefault(const Recno_Ref& recno) override { return deflt.GetStatic2(recno, nullptr); }
  Recno_Level Get(const Recno_Ref& recno) { return PermanentColumn::Get(recno); }
  Recno_Level Get2(const Recno_Ref& recno, Shareable_Values*) { return Get(recno); }
  bool Apply(const Recno_Ref& recno, Natural& version, Change& change) {
    return Apply0(recno, version, change);
  }
  // The key holder's one record, whatever the value.
  Recno_Ref Reverse(const Recno_Ref& value, bool& after);
  void FlagVersioned() { PermanentColumn::FlagVersioned(); }
  Cost GetMaxCost() { return Cost(1); }
  const HolderRunTime_Base& TypeOf() { return deflt.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return deflt.HolderOf(); }
};
