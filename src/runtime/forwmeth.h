// The run-times of a forward method: one that passes everything to the
// method implementing it, found once every run-time exists, and one for a
// forward method never implemented, which does nothing.
#pragma once

#include "objects/forwmeth.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "util/startup.h"

template <int TAG>
class ForwardMethod_RunTime : public Recursive {
 public:
  HolderRunTime_Base* holder;
  MethodRunTime_Base* source = nullptr;  // null until activated

  explicit ForwardMethod_RunTime(ForwardMethod& o) : holder(o.holder->RunTime().Get()) {
    ActivateLater(&o, Object_Context());
  }

  void Activate(Object* object, const Object_Context& context) override {
    auto* forward = static_cast<ForwardMethod*>(object->ToMethod());
    source = forward->implementation->RunTime(context).Get();
  }

  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    return source ? source->Invoke(record) : MethodRunTime_Invoked();
  }
  void FlagDependencies(uint32_t flags) {
    if (source && !IsFlagged(flags)) source->FlagDependencies(flags);
  }
  HolderRunTime_Base* HolderOf() { return holder; }
};

template <int TAG>
class ForwardMethod_NullRunTime {
 public:
  HolderRunTime_Base* holder;

  explicit ForwardMethod_NullRunTime(ForwardMethod& o) : holder(o.holder->RunTime().Get()) {}

  MethodRunTime_Invoked Invoke(const Recno_Ref&) { return MethodRunTime_Invoked(); }
  void FlagDependencies(uint32_t) {}
  HolderRunTime_Base* HolderOf() { return holder; }
};
