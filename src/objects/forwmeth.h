// ForwardMethod: a method named before its definition, bound to it by a
// later node. Its fields and load-time answers; its run-time comes with the
// method kinds.
#pragma once

#include "objects/method.h"

class ForwardMethod : public Method, public Depletable {
 public:
  ForwardMethod(Re<Holder> holder, std::string_view name) : Method(name), holder(holder) {}

  Re<Holder> HolderOf() override { return holder; }
  bool IsForward() override { return true; }
  // A later binding replaces an earlier one.
  void Implement2(Re<Method> method) override { implementation.Install(method.Get()); }
  void Deplete() override { implementation.Erase(); }
  void Run() override;

  Re<Holder> holder;
  Re2<Method> implementation;
};
