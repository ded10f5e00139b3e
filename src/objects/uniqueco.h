// UniqueColumn: the one element of a bag's group. Its field and load-time
// answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class UniqueColumn : public Column {
 public:
  UniqueColumn(Re<Bag> bag, std::string_view name) : Column(name), bag(bag) {}

  void Run() override;
  Re<Holder> TypeOf() override { return bag->Base(); }
  bool Static() override { return bag->Static(); }
  bool Unique() override { return bag->Unique(); }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return bag->HolderOf(); }

  Re<Bag> bag;
};
