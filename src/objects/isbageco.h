// IsBagEmptyColumn, the is-bag-empty column: whether a bag's group is empty.
// Its fields and load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class IsBagEmptyColumn : public Column {
 public:
  IsBagEmptyColumn(Re<Holder> boolholder, Re<Bag> bag, std::string_view name)
      : Column(name), boolholder(boolholder), bag(bag) {}

  void Run() override;
  Re<Holder> TypeOf() override { return boolholder; }
  bool NotNull() override { return true; }
  bool Static() override { return bag->Static(); }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return bag->HolderOf(); }

  Re<Holder> boolholder;
  Re<Bag> bag;
};
