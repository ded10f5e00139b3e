// NullBag: a bag whose groups are all empty. Its fields and load-time
// answers.
#pragma once

#include "objects/bag.h"

class NullBag : public Bag {
 public:
  NullBag(Re<Holder> holder, Re<Holder> base, std::string_view name)
      : Bag(name), holder(holder), base(base) {}

  Re<Holder> Base() override { return base; }
  Re<Holder> HolderOf() override { return holder; }
  bool Unique() override { return true; }
  bool SingleHead() override { return true; }
  bool Static() override { return true; }
  void Run() override;

  Re<Holder> holder;
  Re<Holder> base;
};
