// The equal column's run-time for a context: tag -28, the simple strategy
// allowed.
#include "runtime/equcolum_e.h"

void EqualColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-28>::CreateWithContext(*this, context, true);
}
