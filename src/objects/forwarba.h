// ForwardBag: a bag named before its definition, bound to it by a later
// node. Its fields and load-time answers.
#pragma once

#include "objects/bag.h"

class ForwardBag : public Bag, public Depletable {
 public:
  ForwardBag(Re<Holder> holder, Re<Holder> type, bool isconst, std::string_view name)
      : Bag(name), holder(holder), type(type), isconst(isconst) {}

  Re<Holder> Base() override { return type; }
  Re<Holder> HolderOf() override { return holder; }
  bool IsForward() override { return true; }
  bool Static() override { return isconst; }
  bool AlmostStatic() override { return true; }
  // Asked only of a bound forward bag.
  bool SingleHead() override { return !implementation.Empty() && implementation->SingleHead(); }
  // A later binding replaces an earlier one.
  void Implement2(Re<Bag> bag) override { implementation.Install(bag.Get()); }
  void Deplete() override { implementation.Erase(); }
  void Run() override;

  Re<Holder> holder;
  Re<Holder> type;
  bool isconst;
  Re2<Bag> implementation;
};
