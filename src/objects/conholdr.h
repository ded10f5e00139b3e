// ConstantHolder, the natural holder: the holder of naturals (its records are
// the positive naturals).
#pragma once

#include "objects/holder.h"

class ConstantHolder : public Holder {
 public:
  explicit ConstantHolder(std::string_view name = "#natural") : Holder(name) {}

  bool IsNatural() override { return true; }
  void Run() override;
};
