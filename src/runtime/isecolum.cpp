// The is-empty column's run-time for a context: tag -21, the simple strategy
// allowed; being almost static it is never cached itself.
#include "runtime/isecolum_e.h"

void IsEmptyColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-21>::CreateWithContext(*this, context, true);
}
