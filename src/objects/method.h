// Method: the object of a procedure defined on a holder; invoking it yields
// an action.
#pragma once

#include <string_view>

#include "objects/holder.h"

class Method : public InHolder, public Runnable<MethodRunTime> {
 public:
  explicit Method(std::string_view name) : Runnable<MethodRunTime>(name) {}

  Method* ToMethod() override { return this; }

  virtual bool IsVirtual() { return false; }
  virtual bool IsForward() { return false; }
  virtual Re<Holder> Base() { return HolderOf(); }
  // Completion of forward (Implement2) and variant (Implement) methods.
  virtual void Implement(std::string_view /*name*/, Re<Method> /*method*/) {}
  virtual void Implement2(Re<Method> /*method*/) {}
};
