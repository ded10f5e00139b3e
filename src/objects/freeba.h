// FreeBag: a bag whose elements the application inserts and removes. Its
// fields and load-time answers; its run-time comes with the bag kinds.
#pragma once

#include "objects/bag.h"

class FreeBag : public Bag {
 public:
  FreeBag(Re<Holder> holder, Re<Holder> base, std::string_view name)
      : Bag(name), holder(holder), base(base) {}

  Re<Holder> Base() override { return base; }
  Re<Holder> HolderOf() override { return holder; }
  bool Changable() override { return true; }
  bool Unique() override { return holder->Global(); }
  // Builds its changeable run-time directly.
  void Run() override;

  Re<Holder> holder;
  Re<Holder> base;
};
