// The select column's run-time for a context: tag -26, the simple strategy
// allowed.
#include "runtime/sltcolum_e.h"

void SelectColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-26>::CreateWithContext(*this, context, true);
}
