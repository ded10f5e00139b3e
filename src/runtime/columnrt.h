// The run-time interface of a column (ColumnRunTime_Base) and the concrete
// run-times every column kind is built from: the registered ColumnRunTime,
// the adaptor around one evaluation strategy and the adaptor of changeable
// columns. Callers see only ColumnRunTime_Base.
#pragma once

#include <cstdint>
#include <utility>

#include "type/recno.h"
#include "type/change.h"
#include "util/level.h"
#include "util/timer.h"

class HolderRunTime_Base;
class Shareable_Values;

// A column's value for a record with its level (negative: pending).
typedef std::pair<Recno_Ref, Level> Recno_Level;

// Refusals of the operations only changeable columns answer.
[[noreturn]] void ColumnRunTime_NoApply();
[[noreturn]] void ColumnRunTime_NoFlagVersioned();
[[noreturn]] void ColumnRunTime_NoGetStatic();

// T: the run-time of the holder of the values; H: of the holder whose
// records the column maps.
template <class T, class H>
class ColumnRunTime_TypedBase {
 public:
  // The value without a level, for static evaluation.
  virtual Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values* shared) = 0;
  // The value with its level; shared is the chain of common sub-column
  // values of the evaluation in progress, null outside one.
  virtual Recno_Level Get2(const Recno_Ref& record, Shareable_Values* shared) = 0;
  // Applies a change to a changeable column's value for the record.
  virtual bool Apply(const Recno_Ref& /*record*/, Natural& /*version*/, Change& /*change*/) {
    ColumnRunTime_NoApply();
  }
  // The record the value comes from; sets after when nothing can be found
  // at or after the value.
  virtual Recno_Ref Reverse(const Recno_Ref& value, bool& after) = 0;
  virtual Cost GetMaxCost() = 0;
  // Marks this run-time and what it reads with one executor's bits.
  virtual void FlagDependencies(uint32_t flags) = 0;
  virtual void FlagVersioned() { ColumnRunTime_NoFlagVersioned(); }
  virtual const T& TypeOf() = 0;
  virtual const H& HolderOf() = 0;

  // Get2 for a caller without shared values.
  Recno_Level Get(const Recno_Ref& record) { return Get2(record, nullptr); }

 protected:
  ~ColumnRunTime_TypedBase() = default;
};

class ColumnRunTime_Base : public ColumnRunTime_TypedBase<HolderRunTime_Base, HolderRunTime_Base> {
 protected:
  ~ColumnRunTime_Base() = default;
};
