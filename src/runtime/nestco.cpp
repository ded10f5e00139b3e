// The nest column's run-time for a context: tag -17, the simple strategy
// allowed; being almost static it is never cached itself.
#include "runtime/nestco_e.h"

void NestColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-17>::CreateWithContext(*this, context, true);
}
