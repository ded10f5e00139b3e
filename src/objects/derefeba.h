// DereferenceBag: the elements of a bag at the key a reference column gives.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class DereferenceBag : public Bag {
 public:
  // Checks that the reference's values are the bag's keys.
  DereferenceBag(Re<Column> reference, Re<Bag> bag, std::string_view name);

  DereferenceBag* ToDereference() override { return this; }
  Re<Holder> Base() override { return bag->Base(); }
  Re<Holder> HolderOf() override { return reference->HolderOf(); }
  bool SingleHead() override { return bag->SingleHead(); }
  bool Static() override { return reference->Static() && bag->Static(); }
  bool AlmostStatic() override { return true; }
  bool Unique() override { return HolderOf()->Global() || (bag->Unique() && reference->Unique()); }
  void Run() override;

  Re<Column> reference;
  Re<Bag> bag;
};
