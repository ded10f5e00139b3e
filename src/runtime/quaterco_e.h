// The quaternary operator columns' evaluator (tags -84 USSUU and -88
// SSSUU): the record is (((first, second), third), fourth), the innermost
// head first.
#pragma once

#include "objects/quaterco.h"
#include "runtime/nestopco_e.h"
#include "runtime/seccol.h"

// Only the tag -1 specialisation is given.
template <class R, class P1, class P2, class P3, class P4, int N>
class QuaternaryColumn_Evaluator;

// Construction and evaluation come from the nested operator evaluator; only Reverse is added.
template <class R, class P1, class P2, class P3, class P4>
class QuaternaryColumn_Evaluator<R, P1, P2, P3, P4, -1>
    : public NestedOperatorColumn_Evaluator<QuaternaryColumn<R, P1, P2, P3, P4>, R, P1, P2, P3, P4> {
 public:
  using NestedOperatorColumn_Evaluator<QuaternaryColumn<R, P1, P2, P3, P4>, R, P1, P2, P3,
                                       P4>::NestedOperatorColumn_Evaluator;
  // Not reversible: asking stops through OperatorColumn_NoReverse with a site number, and no value
  // is returned.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { OperatorColumn_NoReverse("runtime/quaterco_e", 86); }
};

// Tag -84 is the Natural-result instantiation and -88 the String one, matching Run's is_same
// choice.
template <>
struct SecondaryColumn_Params<-84> {
  typedef QuaternaryColumn_Evaluator<Natural, String, String, Natural, Natural, -1> Evaluator;
};
template <>
struct SecondaryColumn_Params<-88> {
  typedef QuaternaryColumn_Evaluator<String, String, String, Natural, Natural, -1> Evaluator;
};
