// VirtualMethod: a method of a variant holder (or of a pair headed by one)
// that each descendant implements. Its fields, load-time answers and the
// implementations the loader binds; Run is in runtime/virtuamt.
#pragma once

#include <map>

#include "objects/method.h"

class VirtualMethod : public Method, public Depletable {
 public:
  VirtualMethod(Re<Holder> holder, std::string_view name) : Method(name), holder(holder) {}

  Re<Holder> HolderOf() override { return holder; }
  bool IsVirtual() override { return true; }
  // The variant holder: holder itself or the head of the pair.
  Re<Holder> Base() override { return holder->IsVirtual() ? holder : holder->HeadType(); }
  // The first implementation of a descendant stays.
  void Implement(std::string_view descendant, Re<Method> method) override {
    choices.emplace(Base()->DescendantCode(descendant), method);
  }
  void Run() override;
  void Deplete() override { choices.clear(); }

  Re<Holder> holder;
  std::map<Natural, Re<Method>> choices;
};
