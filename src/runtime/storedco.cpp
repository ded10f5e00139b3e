// The stored column's run-time: the static wrapper over a static column,
// else the stored wrapper, whose cache serves every read.
#include "runtime/storedco_e.h"

void StoredColumn::Run() {
  if (Static())
    SecondaryColumn<-87>::CreateStatic(*this);
  else
    SecondaryColumn<-83>::CreateStored(*this);
}
