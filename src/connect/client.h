// The connections to the program's server tiers. So far the checksums the
// program expects of each tier, which the handshakes will compare.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "main/bytecode.h"

class Client {
 public:
  // Replaces the expected checksums with a copy of the bytecode's.
  static void TierCheckSums(const ByteCode_Tiers& checksums);
  // The expected checksum of each tier, by name.
  static const std::map<std::string, uint32_t>& ExpectedCheckSums();
};
