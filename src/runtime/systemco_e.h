// The plain system column's evaluator (tag -3): the value column of one
// system function without operand, held for the global record.
#pragma once

#include "objects/loader.h"
#include "objects/systemco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/valueco.h"

// A system value asked for statically: an internal error.
[[noreturn]] void SystemColumn_Fatal(const char* file, int line);

template <int N>
class SystemColumn_Basic;

template <>
class SystemColumn_Basic<-1> : public ValueColumn {
 public:
  HolderRunTime_Base& type;
  Loader::SystemFunction function;

  explicit SystemColumn_Basic(SystemColumn& o)
      : ValueColumn(*o.HolderOf()->RunTime(), o.GetName(), o.period),
        type(*o.TypeOf()->RunTime()),
        function(Loader::GetSystemFunction(o.function)),
        holder(*o.HolderOf()->RunTime()) {}

  Recno_Ref CalculateValue(const Recno_Ref&) override {
    Natural value = function();
    if (value == 0) return Recno_Ref();
    return type.CreateNatural(value);
  }

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { SystemColumn_Fatal("runtime/systemco_e", 38); }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    return Recno_Level(GetValue(record), Level(1));
  }
  // The one record of the domain.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return holder.CreateGlobal(); }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-3> {
  typedef SystemColumn_Basic<-1> Evaluator;
};
