// IntersectBag: the elements of one bag that another bag holds for the same
// key (themselves, or as the head of a pair).
#pragma once

#include "objects/bag.h"

class IntersectBag : public Bag {
 public:
  // Checks that the two bags share their key holder and that the elements match.
  IntersectBag(Re<Bag> left, Re<Bag> right, bool direct, std::string_view name);

  Re<Holder> Base() override { return right->Base(); }
  Re<Holder> HolderOf() override { return left->HolderOf(); }
  bool Static() override { return left->Static() && right->Static(); }
  void Run() override;

  Re<Bag> left;
  Re<Bag> right;
  bool direct;
};
