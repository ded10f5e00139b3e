// The tier checksums the connections expect.
#include "connect/client.h"

namespace {

std::map<std::string, uint32_t>& Expected() {
  static std::map<std::string, uint32_t> expected;
  return expected;
}

}  // namespace

void Client::TierCheckSums(const ByteCode_Tiers& checksums) {
  Expected().clear();
  for (const auto& [name, checksum] : checksums) Expected().emplace(std::string(name), checksum);
}

const std::map<std::string, uint32_t>& Client::ExpectedCheckSums() { return Expected(); }
