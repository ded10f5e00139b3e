// The message cipher's key schedule, block and buffer forms, the fixed
// value's setting, and the password hash.
#include "util/crypting.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <cstring>

namespace {

// The fixed key half. The two-word constructor reads it only while it is being built, so a later
// Crypting_SetFixed leaves ciphers that already exist unchanged.
uint64_t Crypting_fixed = Crypting_DEFAULTFIXED;

uint32_t LoadLE(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Bytes are read in little-endian order whatever the host's order is. For example, the bytes 01
  // 02 03 04 load as 0x04030201.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void StoreLE(char* p, uint32_t v) {
  auto* b = reinterpret_cast<unsigned char*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

// Clears memory in a way the compiler keeps.
void Wipe(void* p, size_t n) {
  // The writes go through a volatile pointer, so they are not dropped as dead stores even though
  // the memory is about to be released.
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

}  // namespace

void Crypting_SetFixed(uint64_t fixed) { Crypting_fixed = fixed; }
uint64_t Crypting_Fixed() { return Crypting_fixed; }

Crypting::Crypting(uint32_t s0, uint32_t s1) {
  // The low 32 bits of the fixed value become key word 2 and the high 32 bits become word 3.
  const uint32_t key[4] = {s0, s1, uint32_t(Crypting_fixed), uint32_t(Crypting_fixed >> 32)};
  Build(key);
}

Crypting::Crypting(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
  const uint32_t key[4] = {k0, k1, k2, k3};
  Build(key);
}

Crypting::~Crypting() {
  Wipe(parray, sizeof parray);
  Wipe(sboxes, sizeof sboxes);
}

void Crypting::Build(const uint32_t key[4]) {
  std::memcpy(parray, Crypting_P, sizeof parray);
  std::memcpy(sboxes, Crypting_S, sizeof sboxes);
  // The four key words are cycled over the 18 subkeys: subkey i is XORed with word i % 4. For
  // example, subkeys 0, 4, 8, 12 and 16 all take word 0.
  for (int i = 0; i < 18; i++) parray[i] ^= key[i % 4];
  uint32_t l = 0, r = 0;
  // Each block is encrypted under the subkeys and boxes replaced so far, starting from the
  // previous output. Nine blocks refill the 18 subkeys, then 512 more refill the boxes at two
  // words each. Changing this order changes every key.
  for (int i = 0; i < 18; i += 2) {
    Encrypt(l, r);
    parray[i] = l;
    parray[i + 1] = r;
  }
  for (int box = 0; box < 4; box++)
    for (int i = 0; i < 256; i += 2) {
      Encrypt(l, r);
      sboxes[box][i] = l;
      sboxes[box][i + 1] = r;
    }
}

void Crypting::Encrypt(uint32_t& l, uint32_t& r) const {
  uint32_t left = l, right = r;
  // In each round the subkey is XORed into the left word, F of the left word is XORed into the
  // right word, and the two words swap.
  for (int i = 0; i < 16; i++) {
    left ^= parray[i];
    right ^= F(left);
    uint32_t t = left;
    left = right;
    right = t;
  }
  // This swap undoes the last round's swap. Subkeys 16 and 17 are then XORed in as output
  // whitening.
  uint32_t t = left;
  left = right;
  right = t;
  right ^= parray[16];
  left ^= parray[17];
  l = left;
  r = right;
}

void Crypting::Decrypt(uint32_t& l, uint32_t& r) const {
  uint32_t left = l, right = r;
  // These are the same rounds with the subkeys taken from 17 down to 2, then 1 and 0, so under the
  // same key this undoes Encrypt.
  for (int i = 17; i > 1; i--) {
    left ^= parray[i];
    right ^= F(left);
    uint32_t t = left;
    left = right;
    right = t;
  }
  uint32_t t = left;
  left = right;
  right = t;
  right ^= parray[1];
  left ^= parray[0];
  l = left;
  r = right;
}

void Crypting::Encrypt(size_t length, char* buffer) const {
  // The length is rounded down to a whole number of blocks. A length of 21 gives 16: two blocks
  // are enciphered and bytes 16 to 20 are inverted.
  size_t whole = length & ~size_t(7);
  for (size_t at = 0; at < whole; at += 8) {
    uint32_t l = LoadLE(buffer + at), r = LoadLE(buffer + at + 4);
    Encrypt(l, r);
    StoreLE(buffer + at, l);
    StoreLE(buffer + at + 4, r);
  }
  // Inverting a byte needs no key and is its own inverse, so Decrypt handles the tail the same
  // way.
  for (size_t at = whole; at < length; at++) buffer[at] = char(~buffer[at]);
}

void Crypting::Decrypt(size_t length, char* buffer) const {
  size_t whole = length & ~size_t(7);
  for (size_t at = 0; at < whole; at += 8) {
    uint32_t l = LoadLE(buffer + at), r = LoadLE(buffer + at + 4);
    Decrypt(l, r);
    StoreLE(buffer + at, l);
    StoreLE(buffer + at + 4, r);
  }
  for (size_t at = whole; at < length; at++) buffer[at] = char(~buffer[at]);
}

String Crypting_PasswordHash(String s) {
  // An overlong text hashes to nothing and returns the zero-length string.
  if (s.Length() > String::MAXSTRINGLENGTH) return String("", 0);
  // A null Str is hashed as the empty text.
  QByteArray digest = QCryptographicHash::hash(QByteArrayView(s.Str() ? s.Str() : "", qsizetype(s.Length())),
                                               QCryptographicHash::Sha1);
  // The length is given explicitly, so zero bytes inside the digest are kept.
  return String(digest.constData(), uint32_t(digest.size()));
}
