// The quaternary operator columns' run-times: the static strategy of tags
// -84 (USSUU) and -88 (SSSUU).
#include "runtime/quaterco_e.h"

template <class R, class P1, class P2, class P3, class P4>
void QuaternaryColumn<R, P1, P2, P3, P4>::Run() {
  SecondaryColumn<std::is_same_v<R, Natural> ? -84 : -88>::CreateStatic(*this);
}

template class QuaternaryColumn<Natural, String, String, Natural, Natural>;
template class QuaternaryColumn<String, String, String, Natural, Natural>;
