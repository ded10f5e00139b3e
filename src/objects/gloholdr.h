// GlobalHolder: the holder with exactly one record, on which the program's global values are defined.
#pragma once

#include "objects/holder.h"

class GlobalHolder : public Holder {
 public:
  explicit GlobalHolder(std::string_view name = "#global") : Holder(name) {}

  bool Global() override { return true; }
  void Run() override;
};
