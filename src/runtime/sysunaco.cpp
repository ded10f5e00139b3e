// The unary system columns' run-times: the simple or complex strategy of
// their signature's tag, for each of the 16 classes.
#include "runtime/sysunaco_e.h"

template <class R, class P>
void SystemUnaryColumn<R, P>::Run() {
  SecondaryColumn<SystemUnaryColumn_Traits<R, P>::ID>::Create(*this);
}

#define SYSTEMUNARY_ROW(R)                      \
  template class SystemUnaryColumn<R, Number>;  \
  template class SystemUnaryColumn<R, String>;  \
  template class SystemUnaryColumn<R, Natural>; \
  template class SystemUnaryColumn<R, bool>;
SYSTEMUNARY_ROW(Number)
SYSTEMUNARY_ROW(String)
SYSTEMUNARY_ROW(Natural)
SYSTEMUNARY_ROW(bool)
#undef SYSTEMUNARY_ROW
