// Natural arithmetic with the language's rule: no value (0) instead of a
// wrapped result.
#include "type/natural.h"

Natural Natural_Add(Natural a, Natural b) {
  Natural sum;
  return __builtin_add_overflow(a, b, &sum) ? 0 : sum;
}

Natural Natural_Sub(Natural a, Natural b) { return b > a ? 0 : a - b; }

Natural Natural_Multiply(Natural a, Natural b) {
  Natural product;
  return __builtin_mul_overflow(a, b, &product) ? 0 : product;
}

Natural Natural_Div(Natural a, Natural b) { return b == 0 ? 0 : a / b; }

Natural Natural_Mod(Natural a, Natural b) { return b == 0 ? 0 : a % b; }

Natural Natural_Succ(Natural a) { return a + 1; }

Natural Natural_Pred(Natural a) { return a - 1; }
