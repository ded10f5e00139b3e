// The unary system columns' evaluators: for the five signatures with natives
// (tags -4 to -8) a value column of the native of the record's own value;
// for the other eleven (tag -74) a dummy without value or cost.
#pragma once

#include "objects/sysunaco.h"
#include "runtime/holderrt.h"
#include "runtime/opvalue.h"
#include "runtime/seccol.h"
#include "runtime/systabs.h"
#include "runtime/valueco.h"

// A static value or a reverse lookup asked of a system column: an internal error.
[[noreturn]] void SystemColumn_Fatal(const char* file, int line);

template <class R, class P, int N>
class SystemUnaryColumn_RunTime;

template <class R, class P>
class SystemUnaryColumn_RunTime<R, P, -1> : public ValueColumn {
 public:
  typedef SystemUnaryColumn_Traits<R, P> Traits;
  HolderRunTime_Base& type;
  typename Traits::Function function;

  explicit SystemUnaryColumn_RunTime(SystemUnaryColumn<R, P>& o)
      : ValueColumn(*o.paramtype->RunTime(), o.GetName(), o.period),
        type(*o.resulttype->RunTime()),
        function(Traits::GetFunction(o.function)),
        holder(*o.paramtype->RunTime()) {}

  Recno_Ref CalculateValue(const Recno_Ref& record) override {
    return OperatorColumn_Result<R>(type, function(OperatorColumn_Operand<P>(record)));
  }

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { SystemColumn_Fatal("runtime/sysunaco_e", 243); }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    return Recno_Level(GetValue(record), Level(1));
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { SystemColumn_Fatal("runtime/sysunaco_e", 247); }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& holder;
};

// The signatures without natives: no value, no cost.
template <int N>
class SystemUnaryColumn_Dummy;

template <>
class SystemUnaryColumn_Dummy<-1> {
 public:
  template <class R, class P>
  explicit SystemUnaryColumn_Dummy(SystemUnaryColumn<R, P>& o)
      : type(*o.resulttype->RunTime()), holder(*o.paramtype->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { return Recno_Ref(); }
  Recno_Level Get(const Recno_Ref&, Shareable_Values*) { return Recno_Level(Recno_Ref(), Level(1)); }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { SystemColumn_Fatal("runtime/sysunaco_e", 220); }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-74> {
  typedef SystemUnaryColumn_Dummy<-1> Evaluator;
};

#define SYSTEMUNARY_TAG(R, P)                                         \
  template <>                                                         \
  struct SecondaryColumn_Params<SystemUnaryColumn_Traits<R, P>::ID> { \
    typedef SystemUnaryColumn_RunTime<R, P, -1> Evaluator;            \
  };
SYSTEMUNARY_TAG(String, Natural)
SYSTEMUNARY_TAG(String, String)
SYSTEMUNARY_TAG(Natural, String)
SYSTEMUNARY_TAG(Natural, Natural)
SYSTEMUNARY_TAG(bool, String)
#undef SYSTEMUNARY_TAG
