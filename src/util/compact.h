// Compact integers: the variable-length forms of signed 32-bit and 64-bit
// integers used by the bytecode node stream and by the store. Small
// non-negative values take one byte; the first byte tells how many follow.
// The two widths have different byte forms: read a value with the codec that
// wrote it. The buffer forms are inline: they sit on the hot paths of the
// node cursor and the store keys.
#pragma once

#include <cstdint>
#include <cstring>

#include "persist/rw.h"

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
  // Decodes one 32-bit value at p that must end by end (outside input, such
  // as the data file): false, with nothing decoded, when it would pass end.
  static bool ReadWithin(const unsigned char* p, const unsigned char* end, int32_t& value, int& count);

  // The same forms on streams. Reading takes the first byte, then the rest it
  // announces; a Compact_Readable is decoded in place.
  static void Write(Writable& out, int32_t value);
  static int32_t Read(Readable& in);
  static void WriteLL(Writable& out, int64_t value);
  static int64_t ReadLL(Readable& in);

  // Bytes of the value a first byte starts (the first byte included).
  static int Length(unsigned char first) { return first < 128 ? 1 : first < 254 ? 2 : first == 254 ? 4 : 5; }
  static int LengthLL(unsigned char first) { return first < 128 ? 1 : first < 250 ? 2 : first - 250 + 4; }

 private:
  static constexpr int BIAS = 0xBF00;  // two-byte forms: first * 256 + second - BIAS

  // Each codec round-trips random values on its first use; a mismatch is fatal.
  static void SelfCheck32();
  static void SelfCheck64();
  [[noreturn]] static void PastEnd();
  static inline bool checked32 = false;
  static inline bool checked64 = false;

  static void CheckBounds(const unsigned char* p, const unsigned char* end, int count) {
    if (end && end - p < count) PastEnd();
  }
  // Whether value is a signed number of the given bits.
  static constexpr bool Fits(int64_t value, int bits) {
    return value >= -(INT64_C(1) << (bits - 1)) && value < (INT64_C(1) << (bits - 1));
  }
  // The one-byte form (0 to 127) or the two-byte form of a value in range.
  static unsigned char* Short(unsigned char* b, int64_t value) {
    if ((uint64_t)value < 128) {
      b[0] = (unsigned char)value;
      return b + 1;
    }
    b[0] = (unsigned char)((value + BIAS) >> 8);
    b[1] = (unsigned char)value;
    return b + 2;
  }
  // A length marker followed by the low k bytes.
  template <int k>
  static unsigned char* Marked(unsigned char* b, unsigned char marker, uint64_t value) {
    b[0] = marker;
    StoreLE<k>(b + 1, value);
    return b + 1 + k;
  }
  // Both codecs decode alike once the first byte has told the length; the
  // bytes after a length marker are the value's low bytes.
  template <int (*LENGTH)(unsigned char)>
  static int64_t Decode(const unsigned char* p, const unsigned char* end, int& count) {
    CheckBounds(p, end, 1);
    unsigned char first = p[0];
    if (first < 128) {
      count = 1;
      return first;
    }
    count = LENGTH(first);
    CheckBounds(p, end, count);
    switch (count) {
      case 2: return first * 256 + p[1] - BIAS;
      case 4: return LoadSigned<3>(p + 1);
      case 5: return LoadSigned<4>(p + 1);
      case 6: return LoadSigned<5>(p + 1);
      case 7: return LoadSigned<6>(p + 1);
      case 8: return LoadSigned<7>(p + 1);
      default: return LoadSigned<8>(p + 1);
    }
  }
  // The low k bytes of value, least significant first.
  template <int k>
  static void StoreLE(unsigned char* p, uint64_t value) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stores the low bytes of a little-endian word");
    memcpy(p, &value, k);
  }
  // k bytes, least significant first, sign-extended from their top bit.
  template <int k>
  static int64_t LoadSigned(const unsigned char* p) {
    uint64_t x = 0;
    memcpy(&x, p, k);
    return (int64_t)(x << (64 - 8 * k)) >> (64 - 8 * k);
  }
};

inline unsigned char* Compact::Write(unsigned char* b, int32_t value) {
  if (!checked32) SelfCheck32();
  if (value >= -16128 && value <= 16127) return Short(b, value);
  if (Fits(value, 24)) return Marked<3>(b, 254, (uint32_t)value);
  return Marked<4>(b, 255, (uint32_t)value);
}

inline int Compact::Size(int32_t value) {
  if ((uint32_t)value < 128) return 1;
  if (value >= -16128 && value <= 16127) return 2;
  return Fits(value, 24) ? 4 : 5;
}

inline int32_t Compact::Read(const unsigned char* p, const unsigned char* end, int& count) {
  return (int32_t)Decode<Length>(p, end, count);
}

inline bool Compact::ReadWithin(const unsigned char* p, const unsigned char* end, int32_t& value, int& count) {
  if (end - p < 1 || end - p < Length(p[0])) return false;
  value = (int32_t)Decode<Length>(p, nullptr, count);
  return true;
}

inline unsigned char* Compact::WriteLL(unsigned char* b, int64_t value) {
  if (!checked64) SelfCheck64();
  if (value >= -16128 && value <= 15103) return Short(b, value);
  uint64_t u = (uint64_t)value;
  if (Fits(value, 24)) return Marked<3>(b, 250, u);
  if (Fits(value, 40)) return Marked<5>(b, 252, u);
  if (Fits(value, 48)) return Marked<6>(b, 253, u);
  if (Fits(value, 56)) return Marked<7>(b, 254, u);
  return Marked<8>(b, 255, u);
}

inline int Compact::SizeLL(int64_t value) {
  if ((uint64_t)value < 128) return 1;
  if (value >= -16128 && value <= 15103) return 2;
  if (Fits(value, 24)) return 4;
  if (Fits(value, 40)) return 6;
  if (Fits(value, 48)) return 7;
  return Fits(value, 56) ? 8 : 9;
}

inline int64_t Compact::ReadLL(const unsigned char* p, const unsigned char* end, int& count) {
  return Decode<LengthLL>(p, end, count);
}

// A stream over a memory range: a read position and an end (null: no end).
// Reading past a non-null end is a fatal error.
class Compact_Readable : public Readable {
 public:
  explicit Compact_Readable(const void* start, const void* end = nullptr)
      : position(static_cast<const unsigned char*>(start)), end(static_cast<const unsigned char*>(end)) {}

  void ReadMem(void* destination, int length) override;
  // Known only with an end.
  int64_t Remaining() override { return end ? end - position : -1; }
  const unsigned char* Position() const { return position; }
  const unsigned char* End() const { return end; }
  // Moves past bytes decoded in place.
  void Skip(int count) { position += count; }

 private:
  const unsigned char* position;
  const unsigned char* end;
};
