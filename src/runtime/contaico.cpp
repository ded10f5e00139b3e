// The contains column's run-time for a context: tag -19 with a group
// column, else -18; the simple strategy allowed.
#include "runtime/contaico_e.h"

void ContainsColumn::RunWithContext2(const Object_Context& context) {
  if (ref.Get())
    SecondaryColumn<-19>::CreateWithContext(*this, context, true);
  else
    SecondaryColumn<-18>::CreateWithContext(*this, context, true);
}
