// The enumerated column's run-time for a context: tag -25, the simple
// strategy allowed.
#include "runtime/enucolum_e.h"

void EnumeratedColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-25>::CreateWithContext(*this, context, true);
}
