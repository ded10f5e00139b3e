// The binary system columns' run-times: the simple or complex strategy of
// their signature's tag, for each of the 64 classes.
#include "runtime/sysbinco_e.h"

template <class R, class P1, class P2>
void SystemBinaryColumn<R, P1, P2>::Run() {
  SecondaryColumn<SystemBinaryColumn_Traits<R, P1, P2>::ID>::Create(*this);
}

#define SYSTEMBINARY_CELL(R, P1)                     \
  template class SystemBinaryColumn<R, P1, Number>;  \
  template class SystemBinaryColumn<R, P1, String>;  \
  template class SystemBinaryColumn<R, P1, Natural>; \
  template class SystemBinaryColumn<R, P1, bool>;
#define SYSTEMBINARY_ROW(R)     \
  SYSTEMBINARY_CELL(R, Number)  \
  SYSTEMBINARY_CELL(R, String)  \
  SYSTEMBINARY_CELL(R, Natural) \
  SYSTEMBINARY_CELL(R, bool)
SYSTEMBINARY_ROW(Number)
SYSTEMBINARY_ROW(String)
SYSTEMBINARY_ROW(Natural)
SYSTEMBINARY_ROW(bool)
#undef SYSTEMBINARY_ROW
#undef SYSTEMBINARY_CELL
