// Stable identifiers: objects numbered 1, 2, 3, ... in construction order in
// each run, so that the same program gives its objects the same numbers in
// every run and numbers kept in stored data stay meaningful.
#pragma once

#include <string_view>

#include "util/distinct.h"

class Stable : public Identifiable {
 public:
  // The name is not kept: only the order of construction counts.
  explicit Stable(std::string_view name);

  // Restarts the numbering: the next object gets 1.
  static void Setup();
};
