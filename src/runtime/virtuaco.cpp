// The virtual column's run-time: the plain shape on a variant holder, the
// parametrised one on a pair headed by it; static when constant, else
// simple.
#include "runtime/virtuaco_e.h"

void VirtualColumn_NotReversible() { AssertFail(ERROR_INTERNAL, "runtime/virtuaco", 10); }

VirtualColumn& VirtualColumn_Of(Object* object) {
  Column* column = object ? object->ToColumn() : nullptr;
  if (!column || !column->IsVirtual()) AssertFail(ERROR_INTERNAL, "runtime/virtuaco", 16);
  return static_cast<VirtualColumn&>(*column);
}

void VirtualColumn::Run() {
  if (holder->IsVirtual())
    SecondaryColumn<-72>::Create(*this);
  else
    SecondaryColumn<-13>::Create(*this);
}
