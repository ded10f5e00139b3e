// BagMethod: a method invoked on every element of a bag's group. Its fields
// and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/bag.h"
#include "objects/method.h"

class BagMethod : public Method {
 public:
  BagMethod(Re<Bag> bag, Re<Method> method, std::string_view name) : Method(name), bag(bag), method(method) {}

  Re<Holder> HolderOf() override { return bag->HolderOf(); }
  void Run() override;

  Re<Bag> bag;
  Re<Method> method;
};
