// The unary operator columns' run-times: the static strategy of their tag,
// for each of the 16 classes.
#include "error/errors.h"
#include "runtime/unaryco_e.h"

void OperatorColumn_NoReverse(const char* file, int line) { AssertFail(ERROR_INTERNAL, file, line); }

template <class R, class P>
void UnaryColumn<R, P>::Run() {
  SecondaryColumn<UnaryColumn_Tag<R, P>>::CreateStatic(*this);
}

#define UNARY_ROW(R)                      \
  template class UnaryColumn<R, Number>;  \
  template class UnaryColumn<R, String>;  \
  template class UnaryColumn<R, Natural>; \
  template class UnaryColumn<R, bool>;
UNARY_ROW(Number)
UNARY_ROW(String)
UNARY_ROW(Natural)
UNARY_ROW(bool)
