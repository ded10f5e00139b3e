// NestBag: the pairs of a key and each element of a source bag's group. Its
// fields and load-time answers.
#pragma once

#include "objects/bag.h"

class NestBag : public Bag {
 public:
  NestBag(Re<Bag> source, Re<Holder> base, std::string_view name) : Bag(name), source(source), base(base) {}

  NestBag* ToNest() override { return this; }
  Re<Holder> Base() override { return base; }
  Re<Holder> HolderOf() override { return source->HolderOf(); }
  bool Unique() override { return true; }
  bool SingleHead() override { return true; }
  bool Static() override { return source->Static(); }
  bool AlmostStatic() override { return true; }
  void Run() override;

  Re<Bag> source;
  Re<Holder> base;
};
