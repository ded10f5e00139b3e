// Compact integers: encoders, decoders and the self-check each codec runs on
// its first use.
#include "util/compact.h"

#include <cstdlib>
#include <ctime>
#include <cstring>

#include "error/errors.h"

namespace {

constexpr int BIAS = 0xBF00;  // two-byte forms: first * 256 + second - BIAS

// Set once each codec has started its self-check.
bool checked32 = false;
bool checked64 = false;

// The low k bytes of value, least significant first.
template <int k>
inline void StoreLE(unsigned char* p, uint64_t value) {
  // The shifts pick the bytes, so they are stored least significant first whatever the host's byte
  // order.
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)(value >> (8 * i));
  memcpy(p, bytes, k);
}

// k bytes, least significant first, sign-extended from their top bit.
template <int k>
inline int64_t LoadSigned(const unsigned char* p) {
  uint64_t x = 0;
  for (int i = 0; i < k; ++i) x |= (uint64_t)p[i] << (8 * i);
  // Shifting the k bytes to the top and back with an arithmetic shift copies their top bit down;
  // with k = 3, FF FF FF gives -1 and FF FF 7F gives 8,388,607.
  return (int64_t)(x << (64 - 8 * k)) >> (64 - 8 * k);
}

// Checks that a value of count bytes at p lies inside [p, end).
inline void CheckBounds(const unsigned char* p, const unsigned char* end, int count) {
  // A null end turns the check off.
  if (end && end - p < count) AssertFail(ERROR_INTERNAL, "util/compact", 66);
}

// Round-trips 1,000 random values through one codec; a mismatch is fatal.
void SelfCheck32() {
  // Reseeds the process-wide rand sequence from the current second.
  srand((unsigned)time(nullptr));
  unsigned char buffer[5];
  for (int i = 0; i < 1000; ++i) {
    // Doubling reaches values above 2^31, which the cast to int32_t makes negative, so both signs
    // are exercised (only even values).
    int32_t value = (int32_t)(2u * (uint32_t)rand());
    unsigned char* after = Compact::Write(buffer, value);
    int count = 0;
    int32_t back = Compact::Read(buffer, after, count);
    // The value read back, the bytes Read reports, the bytes Write produced and Size's prediction
    // must all agree.
    if (back != value || count != after - buffer || count != Compact::Size(value))
      AssertFail(ERROR_INTERNAL, "util/compact", 80);
  }
}

void SelfCheck64() {
  srand((unsigned)time(nullptr));
  unsigned char buffer[9];
  for (int i = 0; i < 1000; ++i) {
    // Two rand calls fill the high and low halves, so the wider 64-bit forms are reached.
    uint64_t high = 2u * (uint32_t)rand();
    int64_t value = (int64_t)((high << 32) + (uint64_t)rand());
    unsigned char* after = Compact::WriteLL(buffer, value);
    int count = 0;
    int64_t back = Compact::ReadLL(buffer, after, count);
    if (back != value || count != after - buffer || count != Compact::SizeLL(value))
      AssertFail(ERROR_INTERNAL, "util/compact", 94);
  }
}

}  // namespace

unsigned char* Compact::Write(unsigned char* b, int32_t value) {
  if (!checked32) {
    // The flag is set before the check, so the check's own Write calls do not start it again.
    checked32 = true;
    SelfCheck32();
  }
  // The unsigned compare takes only 0 to 127; negative values turn huge and fall through.
  if ((uint32_t)value < 128) {
    b[0] = (unsigned char)value;
    return b + 1;
  }
  // For example, 200 gives (200 + 0xBF00) >> 8 = 0xBF and the low byte 0xC8, and Read computes
  // 0xBF * 256 + 0xC8 - 0xBF00 = 200; the range ends at 16,127, whose first byte 0xFD sits just
  // below marker 254.
  if (value >= -16128 && value <= 16127) {
    b[0] = (unsigned char)((value + BIAS) >> 8);
    b[1] = (unsigned char)value;
    return b + 2;
  }
  if (value >= -(1 << 23) && value < (1 << 23)) {
    b[0] = 254;
    StoreLE<3>(b + 1, (uint64_t)(uint32_t)value);
    return b + 4;
  }
  // Anything wider: marker 255 and all four bytes.
  b[0] = 255;
  StoreLE<4>(b + 1, (uint64_t)(uint32_t)value);
  return b + 5;
}

int Compact::Size(int32_t value) {
  if ((uint32_t)value < 128) return 1;
  if (value >= -16128 && value <= 16127) return 2;
  if (value >= -(1 << 23) && value < (1 << 23)) return 4;
  return 5;
}

int Compact::Length(unsigned char first) {
  if (first < 128) return 1;
  // First bytes 128 to 253 start two-byte forms; 254 and 255 are the markers of three and four
  // following bytes.
  if (first < 254) return 2;
  return first == 254 ? 4 : 5;
}

int32_t Compact::Read(const unsigned char* p, const unsigned char* end, int& count) {
  CheckBounds(p, end, 1);
  unsigned char first = p[0];
  if (first < 128) {
    count = 1;
    return first;
  }
  count = Length(first);
  CheckBounds(p, end, count);
  // Undoes the bias of Write: first byte 128 gives -16,128 and 253 with 0xFF gives 16,127.
  if (count == 2) return first * 256 + p[1] - BIAS;
  if (count == 4) return (int32_t)LoadSigned<3>(p + 1);
  return (int32_t)LoadSigned<4>(p + 1);
}

unsigned char* Compact::WriteLL(unsigned char* b, int64_t value) {
  if (!checked64) {
    checked64 = true;
    SelfCheck64();
  }
  if ((uint64_t)value < 128) {
    b[0] = (unsigned char)value;
    return b + 1;
  }
  // The two-byte range stops at 15,103 (first byte 0xF9), because the 64-bit markers start at 250.
  if (value >= -16128 && value <= 15103) {
    b[0] = (unsigned char)((value + BIAS) >> 8);
    b[1] = (unsigned char)value;
    return b + 2;
  }
  uint64_t u = (uint64_t)value;
  if (value >= -(INT64_C(1) << 23) && value < (INT64_C(1) << 23)) {
    b[0] = 250;
    StoreLE<3>(b + 1, u);
    return b + 4;
  }
  // Values past 24 bits go straight to the 40-bit form: marker 252 and five bytes.
  if (value >= -(INT64_C(1) << 39) && value < (INT64_C(1) << 39)) {
    b[0] = 252;
    StoreLE<5>(b + 1, u);
    return b + 6;
  }
  if (value >= -(INT64_C(1) << 47) && value < (INT64_C(1) << 47)) {
    b[0] = 253;
    StoreLE<6>(b + 1, u);
    return b + 7;
  }
  if (value >= -(INT64_C(1) << 55) && value < (INT64_C(1) << 55)) {
    b[0] = 254;
    StoreLE<7>(b + 1, u);
    return b + 8;
  }
  b[0] = 255;
  StoreLE<8>(b + 1, u);
  return b + 9;
}

int Compact::SizeLL(int64_t value) {
  if ((uint64_t)value < 128) return 1;
  if (value >= -16128 && value <= 15103) return 2;
  if (value >= -(INT64_C(1) << 23) && value < (INT64_C(1) << 23)) return 4;
  if (value >= -(INT64_C(1) << 39) && value < (INT64_C(1) << 39)) return 6;
  if (value >= -(INT64_C(1) << 47) && value < (INT64_C(1) << 47)) return 7;
  if (value >= -(INT64_C(1) << 55) && value < (INT64_C(1) << 55)) return 8;
  return 9;
}

int Compact::LengthLL(unsigned char first) {
  if (first < 128) return 1;
  if (first < 250) return 2;
  // For example, 252 gives 6: the marker and five value bytes.
  return first - 250 + 4;  // 250..255: 3 to 8 bytes follow
}

int64_t Compact::ReadLL(const unsigned char* p, const unsigned char* end, int& count) {
  CheckBounds(p, end, 1);
  unsigned char first = p[0];
  if (first < 128) {
    count = 1;
    return first;
  }
  count = LengthLL(first);
  CheckBounds(p, end, count);
  switch (count) {
    case 2: return first * 256 + p[1] - BIAS;
    case 4: return LoadSigned<3>(p + 1);
    case 5: return LoadSigned<4>(p + 1);
    case 6: return LoadSigned<5>(p + 1);
    case 7: return LoadSigned<6>(p + 1);
    case 8: return LoadSigned<7>(p + 1);
    // Count 9: marker 255 and all eight bytes.
    default: return LoadSigned<8>(p + 1);
  }
}
