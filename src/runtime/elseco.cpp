// The else column's run-time for a context: tag -82, the simple strategy
// allowed.
#include "runtime/elseco_e.h"

void ElseColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-82>::CreateWithContext(*this, context, true);
}
