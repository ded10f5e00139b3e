// The binary operator columns' run-times: the static strategy of their tag,
// for each of the 64 classes.
#include "runtime/binaryco_e.h"

template <class R, class P1, class P2>
void BinaryColumn<R, P1, P2>::Run() {
  SecondaryColumn<BinaryColumn_Tag<R, P1, P2>>::CreateStatic(*this);
}

#define BINARY_ONE(R, P1)                      \
  template class BinaryColumn<R, P1, Number>;  \
  template class BinaryColumn<R, P1, String>;  \
  template class BinaryColumn<R, P1, Natural>; \
  template class BinaryColumn<R, P1, bool>;
#define BINARY_ROW(R)    \
  BINARY_ONE(R, Number)  \
  BINARY_ONE(R, String)  \
  BINARY_ONE(R, Natural) \
  BINARY_ONE(R, bool)
BINARY_ROW(Number)
BINARY_ROW(String)
BINARY_ROW(Natural)
BINARY_ROW(bool)
