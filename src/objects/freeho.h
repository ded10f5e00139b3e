// FreeHolder: a holder whose records are identities the program creates (a GUID and a local number), named by
// the program.
#pragma once

#include "objects/holder.h"

class FreeHolder : public Holder {
 public:
  explicit FreeHolder(std::string_view name) : Holder(name) {}

  bool Changable() override { return true; }
  void Run() override;
};
