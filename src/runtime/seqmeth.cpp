// The sequence method's action and run-time.
#include "runtime/seqmeth.h"

// The sequence action owns the collected actions and deletes each of them.
SequenceMethod_Action::~SequenceMethod_Action() {
  for (MethodRunTime_Action* action : actions) delete action;
}

void SequenceMethod_Action::Execute() {
  for (MethodRunTime_Action* action : actions) action->Execute();
}

// The sequence is a callback if any one of its actions is.
bool SequenceMethod_Action::IsCallback() {
  for (MethodRunTime_Action* action : actions)
    if (action->IsCallback()) return true;
  return false;
}

void SequenceMethod::Run() { new MethodRunTime_Adaptor<SequenceMethod_RunTime<-1>>(*this, *this); }
