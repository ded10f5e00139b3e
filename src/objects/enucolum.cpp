// The enumerated column's value holder.
#include "objects/enucolum.h"

#include "error/errors.h"

Re<Holder> EnumeratedColumn::TypeOf() {
  if (columns.empty()) AssertFail(ERROR_MISMATCH, "objects/enucolum", 14);
  return columns[0]->TypeOf();
}
