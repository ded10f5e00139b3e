// The forward column's strategies: ForwardColumn_RunTime (tag -24) passes
// every request to the implementation's run-time in the same context, found
// by the activation pass once every run-time exists; ForwardColumn_Cached
// (tag -86, older programs) also keeps static values in the record value
// cache. An unbound forward column is the null column of tag -67.
#pragma once

#include "error/errors.h"
#include "objects/forwarco.h"
#include "runtime/nulcolum_e.h"
#include "runtime/seccol.h"
#include "type/recnoval.h"
#include "util/startup.h"
#include "util/timer.h"

// A forward strategy used before its activation, or activated with an
// object that is not a forward column: fatal.
[[noreturn]] void ForwardColumn_NotActive();
[[noreturn]] void ForwardColumn_NotForward();

// The forward column object behind an activation, or a fatal report.
ForwardColumn& ForwardColumn_Of(Object* object);

template <int N>
class ForwardColumn_RunTime;

template <>
class ForwardColumn_RunTime<-1> : public Recursive {
 public:
  // The holders' run-times in the empty context.
  const HolderRunTime_Base& type;
  HolderRunTime_Base& holder;
  // The implementation's run-time in this strategy's context; null until
  // activated.
  ColumnRunTime_Base* column = nullptr;

  ForwardColumn_RunTime(ForwardColumn& o, const Object_Context& context)
      : type(*o.TypeOf()->RunTime()), holder(*o.HolderOf()->RunTime()) {
    ActivateLater(&o, context);
  }

  void Activate(Object* object, const Object_Context& context) override {
    column = ForwardColumn_Of(object).implementation->RunTime(context).Get();
  }

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) { return Source().Get2(record, shared); }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    return Source().GetStatic2(record, shared);
  }
  // Saturated without looking at the implementation, which may reach this
  // column again.
  Cost GetMaxCost() { return Cost(32); }
  // Each bit passes around a cycle once.
  void FlagDependencies(uint32_t flags) {
    if (flags == 0 || IsFlagged(flags)) return;
    Source().FlagDependencies(flags);
  }
  // Asked only for a global source holder: its one record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return holder.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 protected:
  ColumnRunTime_Base& Source() {
    if (!column) ForwardColumn_NotActive();
    return *column;
  }
};

template <int N>
class ForwardColumn_Cached;

template <>
class ForwardColumn_Cached<-1> : public ForwardColumn_RunTime<-1> {
 public:
  Recno_ValueUser cache;

  ForwardColumn_Cached(ForwardColumn& o, const Object_Context& context)
      : ForwardColumn_RunTime<-1>(o, context) {}

  // The implementation's static value, computed once until the value cache
  // is emptied.
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    ColumnRunTime_Base& source = Source();
    Recno_ValueGetter getter(cache, record);
    Level level;
    Recno_Value kept = getter.GetValue(level);
    if (!kept.IsNone()) return Recno_Ref(kept.GetRecno());
    Recno_Ref value = source.GetStatic2(record, shared);
    getter.ReplaceValue(value ? Recno_Value::Object(value.ref) : Recno_Value::Code(0), 0, Level(1));
    if (Timer::IsOff()) WriteWarning("ISOFF - ForwardColumn - storing static value when timer is off");
    return value;
  }
};

template <>
struct SecondaryColumn_Params<-24> {
  typedef ForwardColumn_RunTime<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-86> {
  typedef ForwardColumn_Cached<-1> Evaluator;
};
