// NopMethod: the method that does nothing. Its field and load-time answer;
// its run-time comes with the method kinds.
#pragma once

#include "objects/method.h"

class NopMethod : public Method {
 public:
  NopMethod(Re<Holder> holder, std::string_view name) : Method(name), holder(holder) {}

  Re<Holder> HolderOf() override { return holder; }
  void Run() override;

  Re<Holder> holder;
};
