// Compact integers: the published byte forms, agreement with the bytecode
// writer's own encoder, and the bounded reader.
#include "util/compact.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tierwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Compact::Write returns the byte past the last one written; 5 bytes is the longest 32-bit form in
// the tables below, as 9 is for the 64-bit form.
Bytes Encode32(int32_t v) {
  unsigned char buffer[5];
  return Bytes(buffer, Compact::Write(buffer, v));
}

Bytes Encode64(int64_t v) {
  unsigned char buffer[9];
  return Bytes(buffer, Compact::WriteLL(buffer, v));
}

// Each case checks three things against one byte string: the encoder's output, Size's prediction
// of its length, and that the reader returns the value with count set to exactly the bytes in the
// case.
TEST(CompactTest, ByteForms) {
  struct Case {
    bool wide;  // the 64-bit codec
    int64_t value;
    Bytes bytes;
  } cases[] = {
      {false, 0, {0x00}},
      {false, 127, {0x7F}},
      {false, 128, {0xBF, 0x80}},
      {false, -1, {0xBE, 0xFF}},
      {false, 16127, {0xFD, 0xFF}},
      {false, 16128, {0xFE, 0x00, 0x3F, 0x00}},
      {false, -16128, {0x80, 0x00}},
      {false, -16129, {0xFE, 0xFF, 0xC0, 0xFF}},
      {false, 8388607, {0xFE, 0xFF, 0xFF, 0x7F}},
      {false, -8388608, {0xFE, 0x00, 0x00, 0x80}},
      {false, 8388608, {0xFF, 0x00, 0x00, 0x80, 0x00}},
      {false, -8388609, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
      {false, INT32_MIN, {0xFF, 0x00, 0x00, 0x00, 0x80}},
      {false, INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {true, 0, {0x00}},
      {true, 127, {0x7F}},
      {true, -1, {0xBE, 0xFF}},
      {true, -16128, {0x80, 0x00}},
      {true, 15103, {0xF9, 0xFF}},
      {true, 15104, {0xFA, 0x00, 0x3B, 0x00}},
      {true, -16129, {0xFA, 0xFF, 0xC0, 0xFF}},
      {true, (1 << 23) - 1, {0xFA, 0xFF, 0xFF, 0x7F}},
      {true, 1 << 23, {0xFC, 0x00, 0x00, 0x80, 0x00, 0x00}},
      {true, -(INT64_C(1) << 39), {0xFC, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {true, INT64_C(1) << 39, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
      {true, (INT64_C(1) << 47) - 1, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {true, INT64_C(1) << 47, {0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
      {true, -(INT64_C(1) << 55), {0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {true, INT64_C(1) << 55, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
      {true, INT64_MIN, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.wide ? " (64-bit)" : " (32-bit)"));
    const unsigned char* p = c.bytes.data();
    const unsigned char* end = p + c.bytes.size();
    int count = 0;
    if (c.wide) {
      EXPECT_EQ(Encode64(c.value), c.bytes);
      EXPECT_EQ(Compact::SizeLL(c.value), (int)c.bytes.size());
      EXPECT_EQ(Compact::ReadLL(p, end, count), c.value);
    } else {
      EXPECT_EQ(Encode32((int32_t)c.value), c.bytes);
      EXPECT_EQ(Compact::Size((int32_t)c.value), (int)c.bytes.size());
      EXPECT_EQ(Compact::Read(p, end, count), c.value);
    }
    EXPECT_EQ(count, (int)c.bytes.size());
  }
}

// ReadLL takes a five-byte form that Encode64 writes for none of the ByteForms cases, and still
// reports all 5 bytes consumed.
TEST(CompactTest, SixtyFourBitReaderTakesTheFourByteMarker) {
  struct Case {
    Bytes bytes;
    int64_t value;
  } cases[] = {
      {{0xFB, 0x01, 0x00, 0x00, 0x80}, -2147483647},
      {{0xFB, 0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
  };
  for (const Case& c : cases) {
    int count = 0;
    EXPECT_EQ(Compact::ReadLL(c.bytes.data(), c.bytes.data() + c.bytes.size(), count), c.value);
    EXPECT_EQ(count, 5);
  }
}

// Values on both sides of every power of two, in both signs.
std::vector<int64_t> Boundaries() {
  std::vector<int64_t> values = {0, INT64_MIN, INT64_MAX, 15103, 15104, 16127, 16128, -16128, -16129};
  // k stops at 62 so that p + 1 and its negation stay within int64_t; the extremes are listed
  // separately, as are the values around the length limits in ByteForms. Neighbouring k give
  // repeated values, which only run the same check twice.
  for (int k = 0; k < 63; ++k) {
    int64_t p = INT64_C(1) << k;
    for (int64_t v : {p - 1, p, p + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  return values;
}

TEST(CompactTest, AgreesWithTheIndependentWriterEncoder) {
  for (int64_t wide : Boundaries()) {
    // TierWriter_Compact encodes 32-bit values only, so values outside int32_t are skipped and the
    // rest must match byte for byte.
    if (wide < INT32_MIN || wide > INT32_MAX) continue;
    int32_t v = (int32_t)wide;
    std::string theirs;
    TierWriter_Compact(theirs, v);
    Bytes ours = Encode32(v);
    EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs) << v;
  }
}

TEST(CompactTest, RoundTripsAcrossEveryLengthBoundary) {
  for (int64_t v : Boundaries()) {
    Bytes b = Encode64(v);
    int count = 0;
    EXPECT_EQ(Compact::ReadLL(b.data(), b.data() + b.size(), count), v);
    EXPECT_EQ(count, (int)b.size());
    // LengthLL and Length must tell the whole length of a form from its first byte alone.
    EXPECT_EQ(Compact::LengthLL(b[0]), (int)b.size());
    if (v < INT32_MIN || v > INT32_MAX) continue;
    b = Encode32((int32_t)v);
    EXPECT_EQ(Compact::Read(b.data(), b.data() + b.size(), count), v);
    EXPECT_EQ(Compact::Length(b[0]), (int)b.size());
  }
}

TEST(CompactTest, UnboundedReadTakesANullEnd) {
  const unsigned char b[] = {0xFE, 0x00, 0x3F, 0x00, 0x55};
  int count = 0;
  // With a null end nothing bounds the read; the four-byte form is taken, count is 4, and the
  // trailing 0x55 stays unread.
  EXPECT_EQ(Compact::Read(b, nullptr, count), 16128);
  EXPECT_EQ(count, 4);
}

// Plain streams over a byte string.
class Sink : public Writable {
 public:
  // Appends each write to bytes, so a stream's output can be compared with the concatenated buffer
  // forms.
  void WriteMem(const void* source, int length) override { bytes.append(static_cast<const char*>(source), length); }
  std::string bytes;
};

class Source : public Readable {
 public:
  explicit Source(std::string b) : bytes(std::move(b)) {}
  void ReadMem(void* destination, int length) override {
    // An overrun fails the test and returns from ReadMem before memcpy, as an ASSERT_ in a void
    // function does.
    ASSERT_LE(at + length, bytes.size());
    memcpy(destination, bytes.data() + at, length);
    at += length;
  }
  std::string bytes;
  size_t at = 0;
};

// Both sinks receive the values in the same order as the expected strings are built, the 32-bit
// sink only for values within int32_t.
TEST(CompactTest, StreamFormsMatchTheBufferForms) {
  std::vector<int64_t> values = Boundaries();
  Sink narrow, wide;
  std::string expected32, expected64;
  for (int64_t v : values) {
    Compact::WriteLL(wide, v);
    Bytes b = Encode64(v);
    expected64.append(b.begin(), b.end());
    if (v < INT32_MIN || v > INT32_MAX) continue;
    Compact::Write(narrow, (int32_t)v);
    b = Encode32((int32_t)v);
    expected32.append(b.begin(), b.end());
  }
  EXPECT_EQ(narrow.bytes, expected32);
  EXPECT_EQ(wide.bytes, expected64);

  // A generic stream and a memory range read the same sequence back.
  Source in32(narrow.bytes), in64(wide.bytes);
  // memory32 has an end and memory64 has none; after every value is read, both must sit exactly at
  // the end of the written bytes.
  Compact_Readable memory32(narrow.bytes.data(), narrow.bytes.data() + narrow.bytes.size());
  Compact_Readable memory64(wide.bytes.data(), nullptr);
  for (int64_t v : values) {
    EXPECT_EQ(Compact::ReadLL(in64), v);
    EXPECT_EQ(Compact::ReadLL(memory64), v);
    if (v < INT32_MIN || v > INT32_MAX) continue;
    EXPECT_EQ(Compact::Read(in32), v);
    EXPECT_EQ(Compact::Read(memory32), v);
  }
  EXPECT_EQ(in32.at, narrow.bytes.size());
  EXPECT_EQ(in64.at, wide.bytes.size());
  EXPECT_EQ((const char*)memory32.Position(), narrow.bytes.data() + narrow.bytes.size());
  EXPECT_EQ((const char*)memory64.Position(), wide.bytes.data() + wide.bytes.size());
  // What is left is known only with an end.
  EXPECT_EQ(memory32.Remaining(), 0);
  EXPECT_EQ(memory64.Remaining(), -1);
  Compact_Readable three(narrow.bytes.data(), narrow.bytes.data() + 3);
  EXPECT_EQ(three.Remaining(), 3);
}

TEST(CompactDeathTest, ReadingPastTheEndIsFatal) {
  const unsigned char b[] = {0xFE, 0x00, 0x3F, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
  int count = 0;
  // Each range ends before the value starting in it is complete, the second being empty; reading
  // must abort with the given message instead of reading past the end.
  EXPECT_EXIT(Compact::Read(b, b + 3, count), testing::KilledBySignal(SIGABRT), "Error #7co66");
  EXPECT_EXIT(Compact::Read(b, b, count), testing::KilledBySignal(SIGABRT), "Error #7co66");
  EXPECT_EXIT(Compact::ReadLL(b + 4, b + 8, count), testing::KilledBySignal(SIGABRT), "Error #7co66");
  Compact_Readable memory(b, b + 3);
  EXPECT_EXIT(Compact::Read(memory), testing::KilledBySignal(SIGABRT), "Error #7co66");
  char four[4];
  // Reading raw bytes past a memory range's end aborts too, with a message of its own.
  EXPECT_EXIT(memory.ReadMem(four, 4), testing::KilledBySignal(SIGABRT), "Error #7co213");
}

}  // namespace
