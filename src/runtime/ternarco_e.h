// The ternary operator column's evaluator (tag -85, SSUU): the record is
// ((first, second), third), the innermost head first.
#pragma once

#include "objects/ternarco.h"
#include "runtime/nestopco_e.h"
#include "runtime/seccol.h"

template <class R, class P1, class P2, class P3, int N>
class TernaryColumn_Evaluator;

template <class R, class P1, class P2, class P3>
class TernaryColumn_Evaluator<R, P1, P2, P3, -1>
    : public NestedOperatorColumn_Evaluator<TernaryColumn<R, P1, P2, P3>, R, P1, P2, P3> {
 public:
  using NestedOperatorColumn_Evaluator<TernaryColumn<R, P1, P2, P3>, R, P1, P2,
                                       P3>::NestedOperatorColumn_Evaluator;
  Recno_Ref Reverse(const Recno_Ref&, bool&) { OperatorColumn_NoReverse("runtime/ternarco_e", 79); }
};

template <>
struct SecondaryColumn_Params<-85> {
  typedef TernaryColumn_Evaluator<String, String, Natural, Natural, -1> Evaluator;
};
