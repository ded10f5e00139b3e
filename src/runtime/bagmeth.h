// The run-time of a method invoked on every element of a bag's group, in
// the bag's order; the action executes the collected actions in that order.
#pragma once

#include "objects/bagmeth.h"
#include "runtime/bagrt.h"
#include "runtime/methodrt.h"
#include "type/strings_.h"
#include "util/autounlo.h"

class BagMethod_Action : public MethodRunTime_Action {
 public:
  MethodRunTime_Actions actions;  // owned

  // The pointers are copied as they are, and ownership passes to this action; the caller must not
  // delete them.
  explicit BagMethod_Action(const MethodRunTime_Actions& collected) : actions(collected) {}
  ~BagMethod_Action() override;

  void Execute() override;
  bool IsCallback() override;
};

template <int TAG>
class BagMethod_RunTime {
 public:
  BagRunTime_Base& bag;
  MethodRunTime_Base& method;

  explicit BagMethod_RunTime(BagMethod& o) : bag(*o.bag->RunTime().Get()), method(*o.method->RunTime().Get()) {}

  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    // A null start places the cursor on the first element of the record's set.
    BagRunTime_Found found = bag.Find(record, Recno_Ref());
    // Pending starts from Find's level; the action stays null unless at least one invocation
    // yields an action.
    MethodRunTime_Invoked result{nullptr, found.first.second.Pending(), false};
    MethodRunTime_Actions collected;
    Recno_Level element = found.first;
    while (element.first) {
      AutoUnlocker<String> frame;
      // Each element is invoked under its own unlocker frame, the same frame Execute gives each
      // collected action.
      MethodRunTime_Invoked invoked = method.Invoke(element.first);
      if (invoked.action) {
        collected.push_back(invoked.action);
        // Remote is kept only from invocations that produce an action.
        result.remote = result.remote || invoked.remote;
      }
      // A null cursor means the set holds at most the first element; a default Recno_Level has a
      // null record and ends the loop.
      element = found.second ? found.second->StepNext(Recno_Ref()) : Recno_Level();
      result.pending = result.pending || invoked.pending || element.second.Pending();
    }
    delete found.second;
    // When nothing was collected, as for an empty set, only pending and remote are reported.
    if (!collected.empty()) result.action = new BagMethod_Action(collected);
    return result;
  }
  void FlagDependencies(uint32_t flags) {
    bag.FlagDependencies(flags);
    method.FlagDependencies(flags);
  }
  HolderRunTime_Base* HolderOf() { return const_cast<HolderRunTime_Base*>(&bag.HolderOf()); }
};
