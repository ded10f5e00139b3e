// The ternary operator column's evaluator (tag -85, SSUU): the record is
// ((first, second), third), the innermost head first.
#pragma once

#include "objects/ternarco.h"
#include "runtime/opvalue.h"
#include "runtime/seccol.h"

template <class R, class P1, class P2, class P3, int N>
class TernaryColumn_Evaluator;

template <class R, class P1, class P2, class P3>
class TernaryColumn_Evaluator<R, P1, P2, P3, -1> {
 public:
  HolderRunTime_Base& result;
  HolderRunTime_Base& parameters;
  const HolderRunTime_Base& parameter1;
  const HolderRunTime_Base& parameter2;
  const HolderRunTime_Base& parameter3;
  typename TernaryColumn<R, P1, P2, P3>::Function function;

  explicit TernaryColumn_Evaluator(TernaryColumn<R, P1, P2, P3>& o)
      : result(*o.resulttype->RunTime()),
        parameters(*o.paramtype->RunTime()),
        parameter1(*o.paramtype->HeadType()->HeadType()->RunTime()),
        parameter2(*o.paramtype->HeadType()->TailType()->RunTime()),
        parameter3(*o.paramtype->TailType()->RunTime()),
        function(o.function) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    Recno_Ref h = parameters.GetHead(record);
    Recno_Ref c = parameters.GetTail(record);
    if (!h || !c) return Recno_Ref();
    HolderRunTime_Base& inner = *parameters.HeadHolder();
    Recno_Ref a = inner.GetHead(h);
    Recno_Ref b = inner.GetTail(h);
    if (!a || !b) return Recno_Ref();
    return OperatorColumn_Result<R>(result,
                                    function(OperatorColumn_Operand<P1>(a), OperatorColumn_Operand<P2>(b),
                                             OperatorColumn_Operand<P3>(c)));
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { OperatorColumn_NoReverse("runtime/ternarco_e", 79); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return result; }
  const HolderRunTime_Base& HolderOf() { return parameters; }
};

template <>
struct SecondaryColumn_Params<-85> {
  typedef TernaryColumn_Evaluator<String, String, Natural, Natural, -1> Evaluator;
};
