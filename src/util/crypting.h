// The message cipher, with the password hash. The cipher is a 16-round
// 64-bit block cipher keyed per connection by the server's signature and
// seed and a fixed 8-byte value shared with the servers; it works in place
// on whole tokens, block by block with no chaining. It only obscures the
// traffic of transports that are not encrypted themselves: it gives no
// integrity and no real confidentiality.
#pragma once

#include <cstddef>
#include <cstdint>

#include "type/strings_.h"

// The initial subkeys and substitution boxes (util/crypting_tables.cpp).
extern const uint32_t Crypting_P[18];
extern const uint32_t Crypting_S[4 * 256];

// The fixed value when the deployment sets none.
constexpr uint64_t Crypting_DEFAULTFIXED = 0x3C2D1E0F78695A4BULL;

// The fixed value every cipher made from now on uses; its low half is key
// word 2, its high half word 3.
void Crypting_SetFixed(uint64_t fixed);
uint64_t Crypting_Fixed();

class Crypting {
 public:
  // The connection's cipher: key words 0 and 1 are the signature and the
  // seed, words 2 and 3 the fixed value.
  Crypting(uint32_t s0, uint32_t s1);
  // All four key words given.
  Crypting(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
  // Wipes the subkeys.
  ~Crypting();
  Crypting(const Crypting&) = delete;
  Crypting& operator=(const Crypting&) = delete;

  // In place: every whole 8-byte block as two little-endian words, the
  // trailing length mod 8 bytes inverted.
  void Encrypt(size_t length, char* buffer) const;
  void Decrypt(size_t length, char* buffer) const;
  // One block.
  void Encrypt(uint32_t& l, uint32_t& r) const;
  void Decrypt(uint32_t& l, uint32_t& r) const;

 private:
  uint32_t parray[18];
  uint32_t sboxes[4][256];

  void Build(const uint32_t key[4]);
  uint32_t F(uint32_t x) const {
    return ((sboxes[0][x >> 24] + sboxes[1][(x >> 16) & 0xFF]) ^ sboxes[2][(x >> 8) & 0xFF]) +
           sboxes[3][x & 0xFF];
  }
};

// x rotated left by o mod 32 bits.
constexpr uint32_t Crypting_Rol(uint32_t x, uint32_t o) {
  o &= 31;
  return o == 0 ? x : (x << o) | (x >> (32 - o));
}

// The 20 raw bytes of the SHA-1 digest of s (a legacy verifier: unsalted);
// the empty text when s is longer than a string may be. The text is never
// logged.
String Crypting_PasswordHash(String s);
