// The column run-time interface (ColumnRunTime_Base), with the concrete
// run-times every column kind is built from: the registered ColumnRunTime,
// the adaptor around one evaluation strategy and the adaptor of changeable
// columns. Callers see only ColumnRunTime_Base.
#pragma once

#include <cstdint>
#include <utility>

#include "objects/column.h"
#include "objects/runnable.h"
#include "type/change.h"
#include "type/recno.h"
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

// The registered run-time of one column in one context. Construction
// registers it under the column and context before anything else of the
// concrete run-time is built, so an evaluator that reads its own column
// finds this run-time. A run-time of a non-empty context joins the global
// run-time list, which releases it at shut-down.
class ColumnRunTime : public Runnable_RunTime<ColumnRunTime>, public ColumnRunTime_Base {
 public:
  ColumnRunTime(const char* name, Column& column, const Object_Context& context);
};

// The run-time of every computed column kind: the flag bits already passed
// on and one evaluation strategy E.
template <class E>
class ColumnRunTime_Adaptor : public ColumnRunTime {
 public:
  uint32_t flags = 0;
  E evaluator;

  // The strategy is built from the column alone.
  template <class X>
  ColumnRunTime_Adaptor(X& o, const Object_Context& context)
      : ColumnRunTime(o.GetName(), o, context), evaluator(o) {}
  // The strategy is built from the column and strategycontext.
  template <class X>
  ColumnRunTime_Adaptor(X& o, const Object_Context& context, const Object_Context& strategycontext)
      : ColumnRunTime(o.GetName(), o, context), evaluator(o, strategycontext) {}

  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values* shared) override {
    return evaluator.GetStatic2(record, shared);
  }
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values* shared) override {
    return evaluator.Get2(record, shared);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) override { return evaluator.Reverse(value, after); }
  Cost GetMaxCost() override { return evaluator.GetMaxCost(); }
  // A bit seen before stops the walk, even beside new bits; no bits mark nothing.
  void FlagDependencies(uint32_t f) override {
    if (f == 0 || (flags & f) != 0) return;
    flags |= f;
    evaluator.FlagDependencies(f);
  }
  const HolderRunTime_Base& TypeOf() override { return evaluator.TypeOf(); }
  const HolderRunTime_Base& HolderOf() override { return evaluator.HolderOf(); }
};

// The run-time of a changeable column (free and imported columns): its
// evaluator E also applies changes; it is never static and reads no other
// run-time.
template <class E>
class ColumnRunTime_ChangableAdaptor : public ColumnRunTime {
 public:
  E evaluator;

  template <class X>
  explicit ColumnRunTime_ChangableAdaptor(X& o)
      : ColumnRunTime(o.GetName(), o, Object_Context()), evaluator(o) {}

  Recno_Ref GetStatic2(const Recno_Ref&, Shareable_Values*) override { ColumnRunTime_NoGetStatic(); }
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values*) override { return evaluator.Get(record); }
  bool Apply(const Recno_Ref& record, Natural& version, Change& change) override {
    return evaluator.Apply(record, version, change);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) override { return evaluator.Reverse(value, after); }
  Cost GetMaxCost() override { return Cost(1); }
  void FlagDependencies(uint32_t) override {}
  void FlagVersioned() override { evaluator.FlagVersioned(); }
  const HolderRunTime_Base& TypeOf() override { return evaluator.TypeOf(); }
  const HolderRunTime_Base& HolderOf() override { return evaluator.HolderOf(); }
};
