// AssignMethod: sets a column's value at a referenced record. Its fields and
// load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/column.h"
#include "objects/method.h"

class AssignMethod : public Method {
 public:
  AssignMethod(Re<Column> reference, Re<Column> left, Re<Column> right, std::string_view name)
      : Method(name), reference(reference), left(left), right(right) {}

  Re<Holder> HolderOf() override { return right->HolderOf(); }
  void Run() override;

  Re<Column> reference;
  Re<Column> left;
  Re<Column> right;
};
