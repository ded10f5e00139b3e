// SystemMethod: a method that runs a built-in action by name. Its fields and
// load-time answer; the checks of each action's shape and its run-time come
// with the system methods.
#pragma once

#include "objects/method.h"

class SystemMethod : public Method {
 public:
  SystemMethod(Re<Holder> holder, std::string_view action, std::string_view name)
      : Method(name), holder(holder), action(action) {}

  Re<Holder> HolderOf() override { return holder; }
  void Run() override { Runnable_NotBuilt("SystemMethod", *this); }

  Re<Holder> holder;
  StdString action;
};
