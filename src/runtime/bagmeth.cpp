// The bag method's action and run-time.
#include "runtime/bagmeth.h"

#include "util/autounlo.h"

// The bag action owns every collected action, so destroying it deletes each one.
BagMethod_Action::~BagMethod_Action() {
  for (MethodRunTime_Action* action : actions) delete action;
}

void BagMethod_Action::Execute() {
  for (MethodRunTime_Action* action : actions) {
    AutoUnlocker<String> frame;
    action->Execute();
  }
}

// True as soon as any collected action is a callback; an empty collection gives false.
bool BagMethod_Action::IsCallback() {
  for (MethodRunTime_Action* action : actions)
    if (action->IsCallback()) return true;
  return false;
}

void BagMethod::Run() { new MethodRunTime_Adaptor<BagMethod_RunTime<-1>>(*this, *this); }
