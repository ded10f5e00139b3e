// The message cipher against published vectors and an outside oracle, its
// buffer form's edges, and the password hash.
#include "util/crypting.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/pools.h"
#include "support/testpaths.h"

namespace {

// Reads the eight hex digits at `at` as one 32-bit word, so "0123456789ABCDEF" gives 0x01234567 at
// 0 and 0x89ABCDEF at 8; a field with a non-hex start makes std::stoul throw.
uint32_t Word(const std::string& hex, size_t at) {
  return uint32_t(std::stoul(hex.substr(at, 8), nullptr, 16));
}

std::string Bytes(const std::string& hex) {
  std::string out;
  // A lone "-" gives no bytes, so a field read with >> can still stand for an empty buffer.
  if (hex == "-") return out;
  // The loop needs two digits left, so an odd last digit is dropped rather than read alone.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lower-case digits, the same form as the digest literals and the sha1sum output they are compared
// with.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// An 8-byte key K as the 16-byte KK the four-word form takes.
Crypting FromEightBytes(const std::string& keyhex) {
  // For example "0123456789ABCDEF" gives Crypting(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF).
  uint32_t a = Word(keyhex, 0), b = Word(keyhex, 8);
  return Crypting(a, b, a, b);
}

TEST(Crypting, PublishedEcbVectors) {
  // Key, clear block and enciphered block of the cipher's published tests.
  struct Case {
    const char* key;
    const char* clear;
    const char* enciphered;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Crypting cipher = FromEightBytes(c.key);
    // The block's first eight hex digits are the left word and the last eight the right, each read
    // as a big-endian number.
    uint32_t l = Word(c.clear, 0), r = Word(c.clear, 8);
    cipher.Encrypt(l, r);
    EXPECT_EQ(l, Word(c.enciphered, 0));
    EXPECT_EQ(r, Word(c.enciphered, 8));
    // Deciphering with the same object must give back the clear words.
    cipher.Decrypt(l, r);
    EXPECT_EQ(l, Word(c.clear, 0));
    EXPECT_EQ(r, Word(c.clear, 8));
  }
}

TEST(Crypting, ConnectionKeyWithFixedValue) {
  // The global fixed value is saved and put back right after construction, so later tests see it
  // unchanged; the expected bytes below therefore depend only on the value the two-word
  // constructor saw.
  uint64_t saved = Crypting_Fixed();
  Crypting_SetFixed(0x3C2D1E0F78695A4BULL);
  Crypting cipher(0xF0E1D2C3, 0xB4A59687);
  Crypting_SetFixed(saved);

  const unsigned char clear[9] = {0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0x01};
  const unsigned char want[9] = {0x87, 0x28, 0x14, 0x93, 0x5C, 0xE1, 0x3B, 0xEE, 0xFE};
  // Length 9 adds one byte past the whole block, and it is only complemented: 0x01 becomes
  // want[8], 0xFE.
  for (size_t length : {size_t(8), size_t(9)}) {
    char buffer[9];
    std::memcpy(buffer, clear, length);
    cipher.Encrypt(length, buffer);
    EXPECT_EQ(0, std::memcmp(buffer, want, length)) << length;
    cipher.Decrypt(length, buffer);
    EXPECT_EQ(0, std::memcmp(buffer, clear, length)) << length;
  }
  // A 4-byte token is only inverted.
  char shortone[4] = {0x05, 0x00, 0x00, char(0x80)};
  // Fewer than eight bytes form no block, so each byte is complemented: 0x05 becomes 0xFA and 0x80
  // becomes 0x7F.
  cipher.Encrypt(4, shortone);
  const unsigned char inverted[4] = {0xFA, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(0, std::memcmp(shortone, inverted, 4));
}

TEST(Crypting, LengthsAndRoundTrips) {
  Crypting cipher(0x01234567, 0x89ABCDEF, 0x0F1E2D3C, 0x4B5A6978);
  // The same words with the first two swapped must give other blocks, so the order of the key
  // words matters.
  Crypting swapped(0x89ABCDEF, 0x01234567, 0x0F1E2D3C, 0x4B5A6978);
  std::mt19937 rng(7);
  // The lengths cover empty, shorter than a block, exactly one block, one byte over, two blocks
  // plus one, and many blocks.
  for (size_t length : {0, 7, 8, 9, 16, 17, 1000}) {
    SCOPED_TRACE(length);
    std::string clear(length, '\0');
    for (char& c : clear) c = char(rng());
    std::string buffer = clear;
    cipher.Encrypt(length, buffer.data());
    // The bytes that fill whole 8-byte blocks; 17 gives 16, which leaves one tail byte that is
    // only complemented.
    size_t whole = length - length % 8;
    for (size_t i = whole; i < length; i++) EXPECT_EQ(char(~clear[i]), buffer[i]);
    if (whole > 0) EXPECT_NE(clear.substr(0, whole), buffer.substr(0, whole));
    std::string other = clear;
    swapped.Encrypt(length, other.data());
    if (whole > 0) EXPECT_NE(buffer.substr(0, whole), other.substr(0, whole));
    cipher.Decrypt(length, buffer.data());
    EXPECT_EQ(clear, buffer);
  }
}

TEST(Crypting, RotateLeft) {
  // The count is taken modulo 32: 32 acts like 0 and 33 like 1, and 28 moves the low hex digit 8
  // to the top.
  EXPECT_EQ(0x12345678u, Crypting_Rol(0x12345678u, 0));
  EXPECT_EQ(0x12345678u, Crypting_Rol(0x12345678u, 32));
  EXPECT_EQ(0x2468ACF0u, Crypting_Rol(0x12345678u, 1));
  EXPECT_EQ(0x81234567u, Crypting_Rol(0x12345678u, 28));
  EXPECT_EQ(0x2468ACF0u, Crypting_Rol(0x12345678u, 33));
}

// Made by tests/util/data/crypting_oracle.py from two outside implementations.
TEST(Crypting, OracleTable) {
  std::ifstream in(TestPaths_SourceDir() + "/tests/util/data/crypting_oracle.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string k[4], clearhex, wanthex;
    // Each row holds four key words, the clear bytes and the expected bytes, all in hex.
    fields >> k[0] >> k[1] >> k[2] >> k[3] >> clearhex >> wanthex;
    SCOPED_TRACE(line.substr(0, 40));
    Crypting cipher(Word(k[0], 0), Word(k[1], 0), Word(k[2], 0), Word(k[3], 0));
    std::string buffer = Bytes(clearhex);
    // Rows may hold any length, including none, so the tail and the empty cases are checked
    // against the table too.
    cipher.Encrypt(buffer.size(), buffer.data());
    EXPECT_EQ(Bytes(wanthex), buffer);
    cipher.Decrypt(buffer.size(), buffer.data());
    EXPECT_EQ(Bytes(clearhex), buffer);
    rows++;
  }
  // If the table is missing rows or cannot be read, too few rows pass and this check fails instead
  // of the test passing on nothing.
  EXPECT_GE(rows, 40);
}

class CryptingHash : public FrameTest {};

TEST_F(CryptingHash, Sha1Digests) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Case& c : cases) {
    // The String is given an explicit length, so "" hashes zero bytes.
    String result = Crypting_PasswordHash(String(c.text.data(), uint32_t(c.text.size())));
    // The result is the raw 20-byte digest, not hex; Hex turns it into the literal's form.
    ASSERT_EQ(20u, result.Length());
    EXPECT_EQ(c.digest, Hex(std::string(result.Str(), result.Length())));
  }
  // A digest that holds a zero byte keeps all twenty bytes.
  String twelve = Crypting_PasswordHash(String("12"));
  ASSERT_EQ(20u, twelve.Length());
  QByteArray want = QCryptographicHash::hash("12", QCryptographicHash::Sha1);
  // The digest of "12" holds a zero byte, so a length cut off at the first NUL would show up here.
  EXPECT_TRUE(want.contains('\0'));
  EXPECT_EQ(0, std::memcmp(want.constData(), twelve.Str(), 20));
  // The longest string.
  std::string longest(String::MAXSTRINGLENGTH, 'x');
  for (size_t i = 0; i < longest.size(); i++) longest[i] = char('a' + i % 26);
  String big = Crypting_PasswordHash(String(longest.data(), uint32_t(longest.size())));
  ASSERT_EQ(20u, big.Length());
  std::string path = PathOf("longest");
  // The longest text is written to a file so that sha1sum can hash it on its own; the first 40
  // characters of its output are the hex digest.
  std::ofstream(path, std::ios::binary) << longest;
  QProcess sum;
  sum.start("/usr/bin/sha1sum", {QString::fromStdString(path)});
  ASSERT_TRUE(sum.waitForFinished(30000));
  EXPECT_EQ(sum.readAllStandardOutput().left(40).toStdString(), Hex(std::string(big.Str(), big.Length())));
}

}  // namespace
