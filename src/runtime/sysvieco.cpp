// The system view columns' run-times: the simple or complex strategy of
// their value type's tag.
#include "runtime/sysvieco_e.h"

template <class R>
void SystemViewColumn<R>::Run() {
  SecondaryColumn<SystemViewColumn_Traits<R>::ID>::Create(*this);
}

template class SystemViewColumn<Number>;
template class SystemViewColumn<String>;
template class SystemViewColumn<Natural>;
template class SystemViewColumn<bool>;
