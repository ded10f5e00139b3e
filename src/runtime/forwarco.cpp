// The forward column's run-time: the null column while unbound, else the
// forwarding strategy of the program's bytecode version.
#include "runtime/forwarco_e.h"
#include "util/setup.h"

// Reached through Source when a strategy is asked for a value before its activation has set the
// implementation's run-time.
void ForwardColumn_NotActive() { AssertFail(ERROR_INTERNAL, "runtime/forwarco", 20); }

void ForwardColumn_NotForward() { AssertFail(ERROR_INTERNAL, "runtime/forwarco", 30); }

// A null object, an object that is not a forward column, and a forward column without an
// implementation all end in the same fatal report, so callers use the result directly.
ForwardColumn& ForwardColumn_Of(Object* object) {
  Column* column = object ? object->ToColumn() : nullptr;
  if (!column || !column->IsForward()) ForwardColumn_NotForward();
  auto& forward = static_cast<ForwardColumn&>(*column);
  if (forward.implementation.Empty()) ForwardColumn_NotForward();
  return forward;
}

// Bytecode versions above 12 take the plain forwarding strategy and older ones the caching one;
// for example, version 12 takes tag -86.
void ForwardColumn::RunWithContext2(const Object_Context& context) {
  if (implementation.Empty())
    SecondaryColumn<-67>::CreateStatic(*this);
  else if (Setup::GetByteCodeVersion() > 12)
    SecondaryColumn<-24>::CreateWithContext(*this, context, true);
  else
    SecondaryColumn<-86>::CreateWithContext(*this, context, true);
}

void ForwardColumn::Run() { RunWithContext2(Object_Context()); }
