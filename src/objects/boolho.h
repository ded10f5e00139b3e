// BoolHolder, the boolean holder: the holder of booleans.
#pragma once

#include "objects/holder.h"

class BoolHolder : public Holder {
 public:
  explicit BoolHolder(std::string_view name = "#bool") : Holder(name) {}

  bool IsBool() override { return true; }
  void Run() override;
};
