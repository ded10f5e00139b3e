// The ternary operator column's run-time: the static strategy of tag -85.
#include "runtime/ternarco_e.h"

template <class R, class P1, class P2, class P3>
void TernaryColumn<R, P1, P2, P3>::Run() {
  SecondaryColumn<-85>::CreateStatic(*this);
}

template class TernaryColumn<String, String, Natural, Natural>;
