// RemoveMethod: takes the element a column gives out of a bag's group. Its
// fields and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"

class RemoveMethod : public Method {
 public:
  RemoveMethod(Re<Bag> bag, Re<Column> group, Re<Column> recno, std::string_view name)
      : Method(name), bag(bag), group(group), recno(recno) {}

  Re<Holder> HolderOf() override { return group->HolderOf(); }
  void Run() override;

  Re<Bag> bag;
  Re<Column> group;
  Re<Column> recno;
};
