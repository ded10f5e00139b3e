// The connections to the program's server tiers. So far the checksums the
// program expects of each tier, which the handshakes will compare, and the
// tiers the imported objects name, numbered as they are registered.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "main/bytecode.h"

class Client {
 public:
  // Replaces the expected checksums with a copy of the bytecode's.
  static void TierCheckSums(const ByteCode_Tiers& checksums);
  // The expected checksum of each tier, by name.
  static const std::map<std::string, uint32_t>& ExpectedCheckSums();

  // The 1-based number of origin among the registered tiers, appending it
  // when new; "FILER" is also remembered as the file-server tier.
  static uint32_t RegisterTier(std::string_view origin);
  // The registered tiers in registration order.
  static const std::vector<std::string>& Tiers();
  // The number of the file-server tier; 0 while none was registered.
  static uint32_t FilerTier();
  // Forgets the registered tiers.
  static void ForgetTiers();
};
