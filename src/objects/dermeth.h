// DereferenceMethod: a method invoked on the record a column refers to. Its
// fields and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/column.h"
#include "objects/method.h"

class DereferenceMethod : public Method {
 public:
  DereferenceMethod(Re<Column> reference, Re<Method> method, std::string_view name)
      : Method(name), reference(reference), method(method) {}

  Re<Holder> HolderOf() override { return reference->HolderOf(); }
  void Run() override;

  Re<Column> reference;
  Re<Method> method;
};
