// The new-record column's run-time for a context: tag -22, the simple
// strategy allowed; being almost static it is never cached itself.
#include "runtime/newco_e.h"

void NewColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-22>::CreateWithContext(*this, context, true);
}
