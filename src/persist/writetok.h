// WriteToken: a growing byte buffer in the general pool that collects a
// message body, a value's wire form or a stored payload; WriteToken_Reader
// reads one back from the start. Neither survives a commit.
#pragma once

#include <cstddef>

#include "error/errors.h"
#include "persist/rw.h"
#include "persist/token.h"
#include "util/fastmem.h"

class WriteToken : public Token, public Writable {
 public:
  // No buffer.
  WriteToken() {}
  // A copy of the bytes; the capacity is at least 100.
  WriteToken(const void* bytes, int length);
  // The same capacity and bytes (no buffer when the other has none).
  WriteToken(const WriteToken& other);
  // The disk form: natural capacity; when not 0, natural length and the bytes.
  // A length beyond the capacity or beyond what the source holds marks the
  // source not ok and gives an empty token. A capacity larger than appending
  // could have made for the length is cut to that.
  explicit WriteToken(Readable& in);
  ~WriteToken() override;
  // Takes the other's capacity and a copy of its bytes.
  WriteToken& operator=(const WriteToken& other);

  // Appends; the capacity grows geometrically to 1,000,000 bytes, then by
  // 1,000,000 at a time.
  void WriteMem(const void* bytes, int length) override;

  void WriteTo(Writable& out) const;
  // The size of the disk form with 4-byte naturals.
  int DiskSize0() const { return allocated == 0 ? 4 : data.dsize + 8; }
  // Writes the bytes raw.
  void Put(Writable& out) const;
  StdString ToString() const;
  bool operator==(const WriteToken& other) const;
  bool IsEmpty() const { return data.dsize == 0; }
  int32_t Length() const { return data.dsize; }
  int32_t Capacity() const { return allocated; }
  void Swap(WriteToken& other);
  // Gives the buffer back: no buffer, nothing held.
  void Erase();

  static void* operator new(size_t size);
  static void operator delete(void* pointer, size_t size);

 private:
  void Allocate(int32_t capacity);

  int32_t allocated = 0;
};

// Reads a write token's bytes from the start; never past their end.
class WriteToken_Reader : public Readable {
 public:
  explicit WriteToken_Reader(const WriteToken& token) : source(&token) {}

  // Reading past the token's end is an internal error.
  void ReadMem(void* destination, int length) override;
  bool Exhausted() override { AssertFail(ERROR_INTERNAL, "persist/writetok", 50); }
  int64_t Remaining() override { return source->GetData().dsize - offset; }

 private:
  const WriteToken* source;
  int32_t offset = 0;
};
