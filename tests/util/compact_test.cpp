// Compact integers: the published byte forms, agreement with the bytecode
// writer's own encoder, and the bounded reader.
#include "util/compact.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tierwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Encode32(int32_t v) {
  unsigned char buffer[5];
  return Bytes(buffer, Compact::Write(buffer, v));
}

Bytes Encode64(int64_t v) {
  unsigned char buffer[9];
  return Bytes(buffer, Compact::WriteLL(buffer, v));
}

TEST(CompactTest, ThirtyTwoBitForms) {
  struct Case {
    int32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0xBF, 0x80}},
      {-1, {0xBE, 0xFF}},
      {16127, {0xFD, 0xFF}},
      {16128, {0xFE, 0x00, 0x3F, 0x00}},
      {-16128, {0x80, 0x00}},
      {-16129, {0xFE, 0xFF, 0xC0, 0xFF}},
      {8388607, {0xFE, 0xFF, 0xFF, 0x7F}},
      {-8388608, {0xFE, 0x00, 0x00, 0x80}},
      {8388608, {0xFF, 0x00, 0x00, 0x80, 0x00}},
      {-8388609, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
      {INT32_MIN, {0xFF, 0x00, 0x00, 0x00, 0x80}},
      {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Encode32(c.value), c.bytes);
    EXPECT_EQ(Compact::Size(c.value), (int)c.bytes.size());
    int count = 0;
    EXPECT_EQ(Compact::Read(c.bytes.data(), c.bytes.data() + c.bytes.size(), count), c.value);
    EXPECT_EQ(count, (int)c.bytes.size());
  }
}

TEST(CompactTest, SixtyFourBitForms) {
  struct Case {
    int64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {-1, {0xBE, 0xFF}},
      {-16128, {0x80, 0x00}},
      {15103, {0xF9, 0xFF}},
      {15104, {0xFA, 0x00, 0x3B, 0x00}},
      {-16129, {0xFA, 0xFF, 0xC0, 0xFF}},
      {(1 << 23) - 1, {0xFA, 0xFF, 0xFF, 0x7F}},
      {1 << 23, {0xFC, 0x00, 0x00, 0x80, 0x00, 0x00}},
      {-(INT64_C(1) << 39), {0xFC, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {INT64_C(1) << 39, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
      {(INT64_C(1) << 47) - 1, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {INT64_C(1) << 47, {0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
      {-(INT64_C(1) << 55), {0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {INT64_C(1) << 55, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
      {INT64_MIN, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Encode64(c.value), c.bytes);
    EXPECT_EQ(Compact::SizeLL(c.value), (int)c.bytes.size());
    int count = 0;
    EXPECT_EQ(Compact::ReadLL(c.bytes.data(), c.bytes.data() + c.bytes.size(), count), c.value);
    EXPECT_EQ(count, (int)c.bytes.size());
  }
}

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
  EXPECT_EQ(Compact::Read(b, nullptr, count), 16128);
  EXPECT_EQ(count, 4);
}

TEST(CompactDeathTest, ReadingPastTheEndIsFatal) {
  const unsigned char b[] = {0xFE, 0x00, 0x3F, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
  int count = 0;
  EXPECT_EXIT(Compact::Read(b, b + 3, count), testing::KilledBySignal(SIGABRT), "Error #7co66");
  EXPECT_EXIT(Compact::Read(b, b, count), testing::KilledBySignal(SIGABRT), "Error #7co66");
  EXPECT_EXIT(Compact::ReadLL(b + 4, b + 8, count), testing::KilledBySignal(SIGABRT), "Error #7co66");
}

}  // namespace
