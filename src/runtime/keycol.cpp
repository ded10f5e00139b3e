// The key column's run-time: the static strategy of tag -51 (head) or -52
// (tail).
#include "error/errors.h"
#include "runtime/keycol_e.h"

void KeyColumn_NoHeadReverse() { AssertFail(ERROR_INTERNAL, "runtime/keycol_e", 28); }
void KeyColumn_NoTailReverse() { AssertFail(ERROR_INTERNAL, "runtime/keycol_e", 50); }

void KeyColumn::Run() {
  if (ishead)
    SecondaryColumn<-51>::CreateStatic(*this);
  else
    SecondaryColumn<-52>::CreateStatic(*this);
}
