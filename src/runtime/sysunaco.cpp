// The unary system columns' run-times: the simple or complex strategy of
// their signature's tag, for each of the 16 classes; a view function's name
// over a basic holder is said once.
#include "runtime/sysunaco_e.h"

#include "error/errors.h"

namespace {

// A view function's name over a basic holder: the loader binds a basic
// operand to the unary tables, which have no view rows, so the column
// never has a value. Said once, as its run-time is made.
void WarnView(SystemOperandColumn& column) {
  if (!SystemViewColumn_Knows(column.function)) return;
  WriteWarning("System column %s: the view \"%s\" needs a holder that is not basic; over the basic holder %s "
               "it has no value",
               column.GetName(), column.function.c_str(), column.paramtype->GetName());
}

}  // namespace

template <class R, class P>
void SystemUnaryColumn<R, P>::Run() {
  WarnView(*this);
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
