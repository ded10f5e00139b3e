// The tier checksums the connections expect and the registered tiers.
#include "connect/client.h"

namespace {

std::map<std::string, uint32_t>& Expected() {
  static std::map<std::string, uint32_t> expected;
  return expected;
}

std::vector<std::string>& Registered() {
  static std::vector<std::string> registered;
  return registered;
}

uint32_t filer = 0;

}  // namespace

void Client::TierCheckSums(const ByteCode_Tiers& checksums) {
  Expected().clear();
  for (const auto& [name, checksum] : checksums) Expected().emplace(std::string(name), checksum);
}

const std::map<std::string, uint32_t>& Client::ExpectedCheckSums() { return Expected(); }

uint32_t Client::RegisterTier(std::string_view origin) {
  std::vector<std::string>& tiers = Registered();
  uint32_t number = 0;
  for (size_t i = 0; i < tiers.size() && !number; i++)
    if (tiers[i] == origin) number = (uint32_t)i + 1;
  if (!number) {
    tiers.emplace_back(origin);
    number = (uint32_t)tiers.size();
  }
  if (origin == "FILER") filer = number;
  return number;
}

const std::vector<std::string>& Client::Tiers() { return Registered(); }

uint32_t Client::FilerTier() { return filer; }

void Client::ForgetTiers() {
  Registered().clear();
  filer = 0;
}
