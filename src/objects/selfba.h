// SelfBag: the bag whose group of a record is that record alone. Its field
// and load-time answers.
#pragma once

#include "objects/bag.h"

class SelfBag : public Bag {
 public:
  SelfBag(Re<Holder> holder, std::string_view name) : Bag(name), holder(holder) {}

  Re<Holder> Base() override { return holder; }
  Re<Holder> HolderOf() override { return holder; }
  bool Unique() override { return true; }
  bool SingleHead() override { return true; }
  bool Static() override { return true; }
  void Run() override;

  Re<Holder> holder;
};
