// ConditionalBag: one of two bags' groups, chosen by a boolean column. Its
// fields and load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class ConditionalBag : public Bag {
 public:
  ConditionalBag(Re<Column> condition, Re<Bag> iftrue, Re<Bag> iffalse, std::string_view name)
      : Bag(name), condition(condition), iftrue(iftrue), iffalse(iffalse) {}

  Re<Holder> Base() override { return iftrue->Base(); }
  Re<Holder> HolderOf() override { return condition->HolderOf(); }
  bool Static() override { return condition->Static() && iftrue->Static() && iffalse->Static(); }
  bool AlmostStatic() override { return true; }
  void Run() override;

  Re<Column> condition;
  Re<Bag> iftrue;
  Re<Bag> iffalse;
};
