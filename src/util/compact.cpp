// Compact integers: the self-check each codec runs on its first use, the
// stream forms and the memory-range stream.
#include "util/compact.h"

#include <cstdlib>
#include <ctime>
#include <typeinfo>

#include "error/errors.h"

void Compact::PastEnd() { AssertFail(ERROR_INTERNAL, "util/compact", 66); }

// Round-trips 1,000 random values: twice a random value for the 32-bit codec.
void Compact::SelfCheck32() {
  checked32 = true;
  srand((unsigned)time(nullptr));
  unsigned char buffer[5];
  for (int i = 0; i < 1000; ++i) {
    int32_t value = (int32_t)(2u * (uint32_t)rand());
    unsigned char* after = Write(buffer, value);
    int count = 0;
    int32_t back = Read(buffer, after, count);
    if (back != value || count != after - buffer || count != Size(value))
      AssertFail(ERROR_INTERNAL, "util/compact", 80);
  }
}

// For the 64-bit codec twice a random value shifted left by 32, plus another.
void Compact::SelfCheck64() {
  checked64 = true;
  srand((unsigned)time(nullptr));
  unsigned char buffer[9];
  for (int i = 0; i < 1000; ++i) {
    uint64_t high = 2u * (uint32_t)rand();
    int64_t value = (int64_t)((high << 32) + (uint64_t)rand());
    unsigned char* after = WriteLL(buffer, value);
    int count = 0;
    int64_t back = ReadLL(buffer, after, count);
    if (back != value || count != after - buffer || count != SizeLL(value))
      AssertFail(ERROR_INTERNAL, "util/compact", 94);
  }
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
  if (typeid(in) == typeid(Compact_Readable)) {
    Compact_Readable& memory = static_cast<Compact_Readable&>(in);
    int count = 0;
    int32_t value = Read(memory.position, memory.end, count);
    memory.position += count;
    return value;
  }
  unsigned char buffer[5] = {};
  in.ReadMem(buffer, 1);
  int count = Length(buffer[0]);
  if (count > 1) in.ReadMem(buffer + 1, count - 1);
  return Read(buffer, buffer + count, count);
}

int64_t Compact::ReadLL(Readable& in) {
  if (typeid(in) == typeid(Compact_Readable)) {
    Compact_Readable& memory = static_cast<Compact_Readable&>(in);
    int count = 0;
    int64_t value = ReadLL(memory.position, memory.end, count);
    memory.position += count;
    return value;
  }
  unsigned char buffer[9] = {};
  in.ReadMem(buffer, 1);
  int count = LengthLL(buffer[0]);
  if (count > 1) in.ReadMem(buffer + 1, count - 1);
  return ReadLL(buffer, buffer + count, count);
}

void Compact_Readable::ReadMem(void* destination, int length) {
  if (length < 0 || (end && end - position < length)) AssertFail(ERROR_INTERNAL, "util/compact", 213);
  memcpy(destination, position, (size_t)length);
  position += length;
}
