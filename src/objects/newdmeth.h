// NewDereferenceMethod: a method invoked on a newly numbered record. Its
// fields and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/method.h"

class NewDereferenceMethod : public Method {
 public:
  // useindex: the new record is numbered by addable rather than by the
  // method's own holder.
  NewDereferenceMethod(Re<Holder> holder, Re<Holder> addable, Re<Method> method, bool useindex,
                       std::string_view name)
      : Method(name), holder(holder), addable(addable), method(method), useindex(useindex) {}

  Re<Holder> HolderOf() override { return holder; }
  void Run() override;

  Re<Holder> holder;
  Re<Holder> addable;
  Re<Method> method;
  bool useindex;
};
