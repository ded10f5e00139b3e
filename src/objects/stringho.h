// StringHolder: the holder of strings.
#pragma once

#include "objects/holder.h"

class StringHolder : public Holder {
 public:
  explicit StringHolder(std::string_view name = "#string") : Holder(name) {}

  bool IsString() override { return true; }
  void Run() override;
};
