// Compact integers: the self-check each codec runs on its first use, the
// stream forms and the memory-range stream.
#include "util/compact.h"

#include <cstdlib>
#include <ctime>
#include <typeinfo>

#include "error/errors.h"

namespace {

// Round-trips 1,000 random values through one codec; a mismatch is fatal.
template <class T, class Random, class Encode, class Decode, class SizeOf>
void RoundTrip(Random random, Encode encode, Decode decode, SizeOf size, int line) {
  srand((unsigned)time(nullptr));
  unsigned char buffer[9];
  for (int i = 0; i < 1000; ++i) {
    T value = random();
    unsigned char* after = encode(buffer, value);
    int count = 0;
    T back = decode(buffer, after, count);
    if (back != value || count != after - buffer || count != size(value))
      AssertFail(ERROR_INTERNAL, "util/compact", line);
  }
}

// Reads a value from a stream: in place from a memory range, else the first
// byte and then the rest it announces.
template <int MAX, class Decode>
auto FromStream(Readable& in, int (*length)(unsigned char), Decode decode) {
  int count = 0;
  if (typeid(in) == typeid(Compact_Readable)) {
    Compact_Readable& memory = static_cast<Compact_Readable&>(in);
    auto value = decode(memory.Position(), memory.End(), count);
    memory.Skip(count);
    return value;
  }
  unsigned char buffer[MAX] = {};
  in.ReadMem(buffer, 1);
  count = length(buffer[0]);
  if (count > 1) in.ReadMem(buffer + 1, count - 1);
  return decode(buffer, buffer + count, count);
}

}  // namespace

void Compact::PastEnd() { AssertFail(ERROR_INTERNAL, "util/compact", 66); }

// Twice a random value for the 32-bit codec.
void Compact::SelfCheck32() {
  checked32 = true;
  RoundTrip<int32_t>([] { return (int32_t)(2u * (uint32_t)rand()); },
                     [](unsigned char* b, int32_t v) { return Write(b, v); },
                     [](const unsigned char* p, const unsigned char* e, int& c) { return Read(p, e, c); }, Size, 80);
}

// Twice a random value shifted left by 32, plus another, for the 64-bit one.
void Compact::SelfCheck64() {
  checked64 = true;
  RoundTrip<int64_t>([] { return (int64_t)(((uint64_t)(2u * (uint32_t)rand()) << 32) + (uint64_t)rand()); },
                     [](unsigned char* b, int64_t v) { return WriteLL(b, v); },
                     [](const unsigned char* p, const unsigned char* e, int& c) { return ReadLL(p, e, c); }, SizeLL,
                     94);
}

void Compact::Write(Writable& out, int32_t value) {
  unsigned char buffer[5];
  out.WriteMem(buffer, (int)(Write(buffer, value) - buffer));
}

void Compact::WriteLL(Writable& out, int64_t value) {
  unsigned char buffer[9];
  out.WriteMem(buffer, (int)(WriteLL(buffer, value) - buffer));
}

int32_t Compact::Read(Readable& in) {
  return FromStream<5>(in, Length, [](const unsigned char* p, const unsigned char* e, int& c) { return Read(p, e, c); });
}

int64_t Compact::ReadLL(Readable& in) {
  return FromStream<9>(in, LengthLL,
                       [](const unsigned char* p, const unsigned char* e, int& c) { return ReadLL(p, e, c); });
}

void Compact_Readable::ReadMem(void* destination, int length) {
  if (length < 0 || (end && end - position < length)) AssertFail(ERROR_INTERNAL, "util/compact", 213);
  memcpy(destination, position, (size_t)length);
  position += length;
}
