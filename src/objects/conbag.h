// ConstantBag: the naturals from 1 to a count column's value. Its fields and
// load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class ConstantBag : public Bag {
 public:
  ConstantBag(Re<Column> count, Re<Holder> base, std::string_view name)
      : Bag(name), count(count), base(base) {}

  ConstantBag* ToConstant() override { return this; }
  Re<Holder> Base() override { return count->TypeOf(); }
  Re<Holder> HolderOf() override { return count->HolderOf(); }
  bool Static() override { return count->Static(); }
  bool AlmostStatic() override { return true; }
  void Run() override;

  Re<Column> count;
  Re<Holder> base;
};
