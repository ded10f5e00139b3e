// InsertMethod: puts the element a column gives into a bag's group. Its
// fields and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/grpmeth.h"

class InsertMethod : public GroupMethod {
 public:
  using GroupMethod::GroupMethod;

  void Run() override;
};
