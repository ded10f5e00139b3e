// VirtualBag: a bag of a variant holder (or of a pair headed by one) whose
// groups each descendant implements. Its fields, load-time answers and the
// implementations the loader binds; Run is in runtime/virtuaba.
#pragma once

#include <map>

#include "objects/bag.h"

class VirtualBag : public Bag, public Depletable {
 public:
  VirtualBag(Re<Holder> holder, Re<Holder> base, bool constant, std::string_view name)
      : Bag(name), holder(holder), base(base), constant(constant) {}

  void Run() override;
  Re<Holder> Base() override { return base; }
  bool IsVirtual() override { return true; }
  // The variant holder: holder itself or the head of the pair.
  Re<Holder> Base2() override { return holder->IsVirtual() ? holder : holder->HeadType(); }
  // The first implementation of a descendant stays.
  void Implement(std::string_view descendant, Re<Bag> bag) override {
    choices.emplace(Base2()->DescendantCode(descendant), bag);
  }
  bool Static() override { return constant; }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return holder; }
  void Deplete() override { choices.clear(); }

  Re<Holder> holder;
  Re<Holder> base;
  bool constant;
  std::map<Natural, Re<Bag>> choices;
};
