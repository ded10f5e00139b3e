// The registry of server tiers (see objects/tiers.h).
#include "objects/tiers.h"

namespace {

// Keeps the tier names in registration order in a function-local vector. Tiers_Register finds an
// origin by linear search or appends it; its number is position plus one, and FILER's number is
// kept as well. Tiers_Forget clears both, so numbering starts again at 1.
std::vector<std::string>& Registered() {
  static std::vector<std::string> registered;
  return registered;
}

uint32_t Tiers_filer = 0;

}  // namespace

uint32_t Tiers_Register(std::string_view origin) {
  std::vector<std::string>& tiers = Registered();
  uint32_t number = 0;
  for (size_t i = 0; i < tiers.size() && !number; i++)
    if (tiers[i] == origin) number = (uint32_t)i + 1;
  if (!number) {
    tiers.emplace_back(origin);
    number = (uint32_t)tiers.size();
  }
  // Runs for a repeated origin too, and records the same number.
  if (origin == "FILER") Tiers_filer = number;
  return number;
}

const std::vector<std::string>& Tiers_All() { return Registered(); }

uint32_t Tiers_Filer() { return Tiers_filer; }

void Tiers_Forget() {
  Registered().clear();
  Tiers_filer = 0;
}
