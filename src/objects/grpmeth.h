// GroupMethod: the shape shared by the methods that put an element into a
// bag's group or take it out: the bag, the column giving the group (on the
// method's holder) and the column giving the element.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"

class GroupMethod : public Method {
 public:
  GroupMethod(Re<Bag> bag, Re<Column> group, Re<Column> recno, std::string_view name)
      : Method(name), bag(bag), group(group), recno(recno) {}

  Re<Holder> HolderOf() override { return group->HolderOf(); }

  Re<Bag> bag;
  Re<Column> group;
  Re<Column> recno;
};
