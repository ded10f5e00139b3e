// ProjectBag: the values a column gives for the elements of a source bag.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class ProjectBag : public Bag {
 public:
  // Checks that the column is defined on the source bag's elements.
  ProjectBag(Re<Bag> bag, Re<Column> function, std::string_view name);

  Re<Holder> Base() override { return function->TypeOf(); }
  bool Unique() override { return HolderOf()->Global() || (bag->Unique() && function->Unique()); }
  ProjectBag* ToProject() override { return this; }
  bool Static() override { return bag->Static() && function->Static(); }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return bag->HolderOf(); }
  void Run() override;

  Re<Bag> bag;
  Re<Column> function;
  bool ephemeral = false;
};
