// The quaternary operator columns' evaluator (tags -84 USSUU and -88
// SSSUU): the record is (((first, second), third), fourth), the innermost
// head first.
#pragma once

#include "objects/quaterco.h"
#include "runtime/opvalue.h"
#include "runtime/seccol.h"

template <class R, class P1, class P2, class P3, class P4, int N>
class QuaternaryColumn_Evaluator;

template <class R, class P1, class P2, class P3, class P4>
class QuaternaryColumn_Evaluator<R, P1, P2, P3, P4, -1> {
 public:
  HolderRunTime_Base& result;
  HolderRunTime_Base& parameters;
  const HolderRunTime_Base& parameter1;
  const HolderRunTime_Base& parameter2;
  const HolderRunTime_Base& parameter3;
  const HolderRunTime_Base& parameter4;
  typename QuaternaryColumn<R, P1, P2, P3, P4>::Function function;

  explicit QuaternaryColumn_Evaluator(QuaternaryColumn<R, P1, P2, P3, P4>& o)
      : result(*o.resulttype->RunTime()),
        parameters(*o.paramtype->RunTime()),
        parameter1(*o.paramtype->HeadType()->HeadType()->HeadType()->RunTime()),
        parameter2(*o.paramtype->HeadType()->HeadType()->TailType()->RunTime()),
        parameter3(*o.paramtype->HeadType()->TailType()->RunTime()),
        parameter4(*o.paramtype->TailType()->RunTime()),
        function(o.function) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    Recno_Ref h = parameters.GetHead(record);
    Recno_Ref d = parameters.GetTail(record);
    if (!h || !d) return Recno_Ref();
    HolderRunTime_Base& middle = *parameters.HeadHolder();
    Recno_Ref hh = middle.GetHead(h);
    Recno_Ref c = middle.GetTail(h);
    if (!hh || !c) return Recno_Ref();
    HolderRunTime_Base& inner = *middle.HeadHolder();
    Recno_Ref a = inner.GetHead(hh);
    Recno_Ref b = inner.GetTail(hh);
    if (!a || !b) return Recno_Ref();
    return OperatorColumn_Result<R>(result,
                                    function(OperatorColumn_Operand<P1>(a), OperatorColumn_Operand<P2>(b),
                                             OperatorColumn_Operand<P3>(c), OperatorColumn_Operand<P4>(d)));
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { OperatorColumn_NoReverse("runtime/quaterco_e", 86); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return result; }
  const HolderRunTime_Base& HolderOf() { return parameters; }
};

template <>
struct SecondaryColumn_Params<-84> {
  typedef QuaternaryColumn_Evaluator<Natural, String, String, Natural, Natural, -1> Evaluator;
};
template <>
struct SecondaryColumn_Params<-88> {
  typedef QuaternaryColumn_Evaluator<String, String, String, Natural, Natural, -1> Evaluator;
};
