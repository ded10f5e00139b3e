// Evaluation of a column inside an evaluation that shares common
// sub-columns: Column_Shared<-1>, the evaluator of tag -71, computes the
// common sub-column once and evaluates the column with that value in a new
// slot; Column_SimpleRunTime<-1> is the run-time of a column that is itself
// part of the context and only reads its slot.
#pragma once

#include "runtime/columnrt.h"
#include "runtime/seccol.h"
#include "runtime/shareabl.h"

template <int N>
class Column_Shared;

template <>
class Column_Shared<-1> {
 public:
  // The common sub-column's run-time in the context, and the column's own
  // in the context followed by that sub-column.
  ColumnRunTime_Base& common;
  ColumnRunTime_Base& base;

  Column_Shared(Column& o, const Object_Context& context)
      : common(*o.CommonForContext(context)->RunTime(context)),
        base(*o.RunTime(o.AppendedContext(context))) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* slots) {
    Recno_Level shared = common.Get2(record, slots);
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    Shareable_Values slot(slots);
    slot.Occupy(shared.first);
    Recno_Level result = base.Get2(record, &slot);
    result.second.Absorb(shared.second);
    return result;
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* slots) {
    Shareable_Values slot(slots);
    slot.Occupy(common.GetStatic2(record, slots));
    return base.GetStatic2(record, &slot);
  }
  Cost GetMaxCost() {
    Cost first = common.GetMaxCost();
    if (first.Value() > SecondaryColumn_CHEAP) return first;
    return first.Add(base.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    common.FlagDependencies(flags);
    base.FlagDependencies(flags);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) { return base.Reverse(value, after); }
  const HolderRunTime_Base& TypeOf() { return base.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return base.HolderOf(); }
};

template <>
struct SecondaryColumn_Params<-71> {
  typedef Column_Shared<-1> Evaluator;
};

template <int N>
class Column_SimpleBase;

template <>
class Column_SimpleBase<-1> {
 public:
  // The column's run-time in the empty context.
  ColumnRunTime_Base& common;
  // The column's position in its context counted from the end.
  unsigned pos;

  Column_SimpleBase(ColumnRunTime_Base& c, unsigned p) : common(c), pos(p) {}
};

template <int N>
class Column_SimpleRunTime;

template <>
class Column_SimpleRunTime<-1> : public ColumnRunTime, public Column_SimpleBase<-1> {
 public:
  uint32_t flags = 0;

  Column_SimpleRunTime(const char* name, Column& column, const Object_Context& context, unsigned position)
      : ColumnRunTime(name, column, context), Column_SimpleBase<-1>(*column.RunTime(), position) {}

  Recno_Ref GetStatic2(const Recno_Ref&, Shareable_Values* slots) override {
    return Shareable_Values::Fetch(slots, pos);
  }
  Recno_Level Get2(const Recno_Ref&, Shareable_Values* slots) override {
    return Recno_Level(Shareable_Values::Fetch(slots, pos), Level(1));
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) override { return common.Reverse(value, after); }
  Cost GetMaxCost() override { return Cost(0); }
  void FlagDependencies(uint32_t f) override {
    if (f != 0 && (flags & f) == 0) flags |= f;
  }
  const HolderRunTime_Base& TypeOf() override { return common.TypeOf(); }
  const HolderRunTime_Base& HolderOf() override { return common.HolderOf(); }
};
