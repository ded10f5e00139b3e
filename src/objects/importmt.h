// ImportedMethod: a method a server tier runs. Its fields and load-time
// answer; its run-time comes with the imported data.
#pragma once

#include "objects/method.h"

class ImportedMethod : public Method {
 public:
  ImportedMethod(Re<Holder> holder, std::string_view origin, Natural o, std::string_view name)
      : Method(name), holder(holder), origin(origin), o(o) {}

  Re<Holder> HolderOf() override { return holder; }
  // Builds its run-time (runtime/importmt).
  void Run() override;

  Re<Holder> holder;
  StdString origin;
  Natural o;
};
