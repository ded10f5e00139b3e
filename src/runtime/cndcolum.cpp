// The conditional column's run-time for a context: tag -30, the simple
// strategy allowed.
#include "runtime/cndcolum_e.h"

void ConditionalColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-30>::CreateWithContext(*this, context, true);
}
