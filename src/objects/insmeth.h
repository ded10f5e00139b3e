// InsertMethod: puts the element a column gives into a bag's group. Its
// fields and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"

class InsertMethod : public Method {
 public:
  InsertMethod(Re<Bag> bag, Re<Column> group, Re<Column> recno, std::string_view name)
      : Method(name), bag(bag), group(group), recno(recno) {}

  Re<Holder> HolderOf() override { return group->HolderOf(); }
  void Run() override;

  Re<Bag> bag;
  Re<Column> group;
  Re<Column> recno;
};
