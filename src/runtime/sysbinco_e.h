// The binary system columns' evaluators: for the four signatures with
// natives (tags -9, -10, -11, -69) a value column of the native of the pair
// record's head and tail; for the other sixty (tag -75) a dummy without
// value or cost.
#pragma once

#include "objects/sysbinco.h"
#include "runtime/holderrt.h"
#include "runtime/opvalue.h"
#include "runtime/seccol.h"
#include "runtime/systabs.h"
#include "runtime/valueco.h"

// A static value or a reverse lookup asked of a system column: an internal error.
[[noreturn]] void SystemColumn_Fatal(const char* file, int line);

template <class R, class P1, class P2, int N>
class SystemBinaryColumn_RunTime;

template <class R, class P1, class P2>
class SystemBinaryColumn_RunTime<R, P1, P2, -1> : public ValueColumn {
 public:
  typedef SystemBinaryColumn_Traits<R, P1, P2> Traits;
  HolderRunTime_Base& type;
  HolderRunTime_Base& headtype;
  HolderRunTime_Base& tailtype;
  typename Traits::Function function;

  explicit SystemBinaryColumn_RunTime(SystemBinaryColumn<R, P1, P2>& o)
      : ValueColumn(*o.paramtype->RunTime(), o.GetName(), o.period),
        type(*o.resulttype->RunTime()),
        headtype(*o.paramtype->HeadType()->RunTime()),
        tailtype(*o.paramtype->TailType()->RunTime()),
        function(Traits::GetFunction(o.function)),
        holder(*o.paramtype->RunTime()) {}

  // The head is the first operand, the tail the second; a pair with a
  // missing member has no value.
  Recno_Ref CalculateValue(const Recno_Ref& record) override {
    R result;
    {
      Recno_Ref tail = holder.GetTail(record);
      Recno_Ref head = holder.GetHead(record);
      if (!head || !tail) return Recno_Ref();
      result = function(OperatorColumn_Operand<P1>(head), OperatorColumn_Operand<P2>(tail));
    }
    return OperatorColumn_Result<R>(type, result);
  }

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { SystemColumn_Fatal("runtime/sysbinco_e", 207); }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    return Recno_Level(GetValue(record), Level(1));
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { SystemColumn_Fatal("runtime/sysbinco_e", 210); }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  HolderRunTime_Base& holder;
};

// The signatures without natives: no value, no cost.
template <int N>
class SystemBinaryColumn_Dummy;

template <>
class SystemBinaryColumn_Dummy<-1> {
 public:
  template <class R, class P1, class P2>
  explicit SystemBinaryColumn_Dummy(SystemBinaryColumn<R, P1, P2>& o)
      : type(*o.resulttype->RunTime()), holder(*o.paramtype->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { return Recno_Ref(); }
  Recno_Level Get(const Recno_Ref&, Shareable_Values*) { return Recno_Level(Recno_Ref(), Level(1)); }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { SystemColumn_Fatal("runtime/sysbinco_e", 175); }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-75> {
  typedef SystemBinaryColumn_Dummy<-1> Evaluator;
};

#define SYSTEMBINARY_TAG(R, P1, P2)                                         \
  template <>                                                               \
  struct SecondaryColumn_Params<SystemBinaryColumn_Traits<R, P1, P2>::ID> { \
    typedef SystemBinaryColumn_RunTime<R, P1, P2, -1> Evaluator;            \
  };
SYSTEMBINARY_TAG(String, String, String)
SYSTEMBINARY_TAG(Natural, String, String)
SYSTEMBINARY_TAG(String, String, Natural)
SYSTEMBINARY_TAG(Natural, String, Natural)
#undef SYSTEMBINARY_TAG
