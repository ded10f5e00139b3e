// The run-time of a method invoked on a newly numbered record. The number
// is used up only when the action executes: without an action it is given
// back at once, and an action deleted unexecuted gives it back.
#pragma once

#include "objects/newdmeth.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

template <class H>
class NewDereferenceMethod_Action : public MethodRunTime_Action {
 public:
  MethodRunTime_Action* action;  // owned
  H& holder;                     // numbered the new record
  bool executed = false;

  NewDereferenceMethod_Action(MethodRunTime_Action* action, H& holder) : action(action), holder(holder) {}
  ~NewDereferenceMethod_Action() override {
    if (!executed) holder.ReclaimRecno();
    delete action;
  }

  void Execute() override {
    action->Execute();
    executed = true;
  }
  bool IsCallback() override { return action->IsCallback(); }
};

// The new record belongs to the method's own holder.
template <int TAG>
class NewDereferenceMethod_Simple {
 public:
  HolderRunTime_Base* holder;
  MethodRunTime_Base& method;

  explicit NewDereferenceMethod_Simple(NewDereferenceMethod& o)
      : holder(o.holder->RunTime().Get()), method(*o.method->RunTime().Get()) {}

  MethodRunTime_Invoked Invoke(const Recno_Ref&) {
    HolderRunTime_Base& numbering = *method.HolderOf();
    MethodRunTime_Invoked invoked = method.Invoke(numbering.NewRecno());
    if (invoked.action)
      invoked.action = new NewDereferenceMethod_Action<HolderRunTime_Base>(invoked.action, numbering);
    else
      numbering.ReclaimRecno();
    return invoked;
  }
  void FlagDependencies(uint32_t flags) { method.FlagDependencies(flags); }
  HolderRunTime_Base* HolderOf() { return holder; }
};

// The method takes the pair of the receiver and a new record of addable.
template <int TAG>
class NewDereferenceMethod_RunTime {
 public:
  HolderRunTime_Base* holder;
  MethodRunTime_Base& method;
  HolderRunTime_Base& addable;

  explicit NewDereferenceMethod_RunTime(NewDereferenceMethod& o)
      : holder(o.holder->RunTime().Get()),
        method(*o.method->RunTime().Get()),
        addable(*o.addable->RunTime().Get()) {}

  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref added = addable.NewRecno();
    MethodRunTime_Invoked invoked = method.Invoke(method.HolderOf()->CreateBuild(record, added));
    if (invoked.action)
      invoked.action = new NewDereferenceMethod_Action<HolderRunTime_Base>(invoked.action, addable);
    else
      addable.ReclaimRecno();
    return invoked;
  }
  void FlagDependencies(uint32_t flags) { method.FlagDependencies(flags); }
  HolderRunTime_Base* HolderOf() { return holder; }
};
