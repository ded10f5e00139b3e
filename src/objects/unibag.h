// UnionBag: the elements of every list that a bag of lists holds for each
// group. Its fields and load-time answers.
#pragma once

#include "objects/bag.h"

class UnionBag : public Bag {
 public:
  UnionBag(Re<Bag> groups, Re<Bag> lists, std::string_view name) : Bag(name), groups(groups), lists(lists) {}

  Re<Holder> Base() override { return lists->Base(); }
  bool Unique() override { return HolderOf()->Global() || (groups->Unique() && lists->Unique()); }
  bool Static() override { return groups->Static() && lists->Static(); }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return groups->HolderOf(); }
  void Run() override;

  Re<Bag> groups;
  Re<Bag> lists;
};
