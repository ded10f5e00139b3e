// SequenceMethod: several methods invoked in order on one record. Its field
// and load-time answer; its run-time comes with the method kinds.
#pragma once

#include <vector>

#include "objects/method.h"

class SequenceMethod : public Method {
 public:
  using Methods = std::vector<Re<Method>, MakeAllocator<Re<Method>, FastMemory<100>::Check<28>>>;

  SequenceMethod(const Methods& methods, std::string_view name) : Method(name), methods(methods) {}

  // The first listed method's; a sequence without methods has no holder.
  Re<Holder> HolderOf() override;
  void Run() override;

  const Methods methods;
};
