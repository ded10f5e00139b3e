// Test support: a byte stream over a vector, written at the back and read
// from the front; reading past the end copies nothing and leaves the stream
// not ok.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "persist/rw.h"

class TestBytes : public Readable, public Writable {
 public:
  std::vector<uint8_t> bytes;
  size_t offset = 0;
  bool ok = true;

  TestBytes() = default;
  explicit TestBytes(std::vector<uint8_t> b) : bytes(std::move(b)) {}

  void ReadMem(void* destination, int length) override {
    if (!ok || offset + size_t(length) > bytes.size()) {
      ok = false;
      return;
    }
    std::memcpy(destination, bytes.data() + offset, size_t(length));
    offset += size_t(length);
  }
  void WriteMem(const void* source, int length) override {
    auto* p = static_cast<const uint8_t*>(source);
    bytes.insert(bytes.end(), p, p + length);
  }
  bool IsOk() override { return ok; }
  void SetOk() override { ok = true; }
  void SetNotOk() override { ok = false; }
  int64_t Remaining() override { return int64_t(bytes.size() - offset); }
  bool AtEnd() const { return offset == bytes.size(); }

  // The bytes as upper-case hex pairs joined by blanks.
  std::string Hex() const {
    std::string text;
    char pair[4];
    for (uint8_t b : bytes) {
      snprintf(pair, sizeof pair, "%02X", b);
      if (!text.empty()) text += ' ';
      text += pair;
    }
    return text;
  }
  // Forgets what was written and read.
  void Clear() {
    bytes.clear();
    offset = 0;
    ok = true;
  }
};
