// NumberHolder: the holder of fixed-point numbers.
#pragma once

#include "objects/holder.h"

class NumberHolder : public Holder {
 public:
  explicit NumberHolder(std::string_view name = "#number") : Holder(name) {}

  bool IsNumber() override { return true; }
  void Run() override;
};
