// The dereference column's run-time for a context: tag -27 when the row is
// never null, else -20; the simple strategy allowed.
#include "runtime/dercolum_e.h"

void DereferenceColumn::RunWithContext2(const Object_Context& context) {
  if (row->NotNull())
    SecondaryColumn<-27>::CreateWithContext(*this, context, true);
  else
    SecondaryColumn<-20>::CreateWithContext(*this, context, true);
}
