// Compact integers: the variable-length forms of signed 32-bit and 64-bit
// integers used by the bytecode node stream and by the store. Small
// non-negative values take one byte; the first byte tells how many follow.
// The two widths have different byte forms: read a value with the codec that
// wrote it.
#pragma once

#include <cstdint>

class Compact {
 public:
  // 32-bit form: writes 1, 2, 4 or 5 bytes into buffer (room for 5 needed)
  // and returns the address after them.
  static unsigned char* Write(unsigned char* buffer, int32_t value);
  // Number of bytes Write produces for value: 1, 2, 4 or 5.
  static int Size(int32_t value);
  // Decodes one 32-bit value at p; count receives the bytes consumed. A
  // value that would pass a non-null end is a fatal error.
  static int32_t Read(const unsigned char* p, const unsigned char* end, int& count);

  // 64-bit form: writes 1, 2, 4, 6, 7, 8 or 9 bytes (room for 9 needed).
  static unsigned char* WriteLL(unsigned char* buffer, int64_t value);
  static int SizeLL(int64_t value);
  static int64_t ReadLL(const unsigned char* p, const unsigned char* end, int& count);

  // Bytes that follow a first byte in each form (the first byte included).
  static int Length(unsigned char first);
  static int LengthLL(unsigned char first);
};
