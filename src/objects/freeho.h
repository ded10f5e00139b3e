// FreeHolder: a holder whose records are identities the program creates (a GUID and a local number), named by
// the program.
#pragma once

#include "objects/holder.h"

class FreeHolder : public Holder {
 public:
  explicit FreeHolder(std::string_view name) : Holder(name) {}

  bool Changable() override { return true; }
  void Run() override;

  // Run set-up: GUIDs are stored as handles. The full mode stores their 16
  // bytes; entering or leaving the mode already in force is fatal. Defined
  // with the run-time (runtime/freeho).
  static void Setup();
  static void EnterFullMode();
  static void LeaveFullMode();
};
