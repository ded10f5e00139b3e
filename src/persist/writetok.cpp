// WriteToken: appending with the capacity rule, the disk form with its bounds
// checks, copies, and the reader of a token's bytes.
#include "persist/writetok.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int BUFFER_SLOT = 2;
constexpr int OBJECT_SLOT = 6;
constexpr int32_t MINIMUM = 100;
constexpr int64_t STEP = 1000000;

// The capacity that holds n bytes, grown from c.
int64_t Grow(int64_t c, int64_t n) {
  while (c < n) c = c == 0 ? MINIMUM : c <= STEP ? c * 2 : c + STEP;
  return c;
}

}  // namespace

void* WriteToken::operator new(size_t size) { return FastMemory<0>::Allocate(size, OBJECT_SLOT); }

void WriteToken::operator delete(void* pointer, size_t size) {
  FastMemory<0>::Deallocate(pointer, size, OBJECT_SLOT);
}

void WriteToken::Allocate(int32_t capacity) {
  data.dptr = static_cast<char*>(FastMemory<0>::Allocate(capacity, BUFFER_SLOT));
  if (!data.dptr) AssertFail(ERROR_SYSTEMCALL, "persist/writetok", 26);
  allocated = capacity;
}

WriteToken::WriteToken(const void* bytes, int length) {
  if (length < 0) length = 0;
  Allocate(length > MINIMUM ? length : MINIMUM);
  if (length) memcpy(data.dptr, bytes, length);
  data.dsize = length;
}

WriteToken::WriteToken(const WriteToken& other) : Token(), Writable() {
  if (other.allocated == 0) return;
  Allocate(other.allocated);
  if (other.data.dsize) memcpy(data.dptr, other.data.dptr, other.data.dsize);
  data.dsize = other.data.dsize;
}

WriteToken::WriteToken(Readable& in) {
  unsigned int capacity = 0;
  in.Read(capacity);
  if (capacity == 0) return;
  unsigned int length = 0;
  in.Read(length);
  int64_t remaining = in.Remaining();
  if (capacity > (unsigned)INT32_MAX || length > capacity ||
      (remaining >= 0 && (int64_t)length > remaining)) {
    in.SetNotOk();
    return;
  }
  // The capacity is only room to grow. Appending never leaves more than twice
  // what growing from nothing to the length gives; a larger one is damage
  // that would reserve up to 2 GB for a few bytes, and is cut to that.
  int64_t most = 2 * std::max(Grow(0, length), (int64_t)MINIMUM);
  if (remaining < 0 && length > Readable_PIECE) {
    // A source that cannot tell what it holds: the bytes are taken as they
    // come, so that a damaged length claims no more memory than arrives.
    std::vector<char> bytes;
    if (!Readable_ReadPieces(in, bytes, length)) return;
    Allocate((int32_t)std::min((int64_t)capacity, most));
    memcpy(data.dptr, bytes.data(), length);
  } else {
    Allocate((int32_t)std::min((int64_t)capacity, most));
    if (remaining < 0) memset(data.dptr, 0, length);
    if (length) in.ReadMem(data.dptr, (int)length);
  }
  if (!in.IsOk()) {
    // A source that ran short gives an empty token.
    Erase();
    return;
  }
  data.dsize = (int32_t)length;
}

WriteToken::~WriteToken() { Erase(); }

WriteToken& WriteToken::operator=(const WriteToken& other) {
  if (this == &other) return *this;
  Erase();
  if (other.allocated == 0) return *this;
  Allocate(other.allocated);
  if (other.data.dsize) memcpy(data.dptr, other.data.dptr, other.data.dsize);
  data.dsize = other.data.dsize;
  return *this;
}

void WriteToken::WriteMem(const void* bytes, int length) {
  if (length <= 0) return;
  int64_t needed = (int64_t)data.dsize + length;
  if (needed > allocated) {
    int64_t capacity = Grow(allocated, needed);
    if (capacity > INT32_MAX) AssertFail(ERROR_INTERNAL, "persist/writetok", 70);
    if (allocated == 0) {
      Allocate((int32_t)capacity);
    } else {
      data.dptr =
          static_cast<char*>(FastMemory<0>::Reallocate(data.dptr, allocated, (size_t)capacity, BUFFER_SLOT));
      if (!data.dptr) AssertFail(ERROR_SYSTEMCALL, "persist/writetok", 26);
      allocated = (int32_t)capacity;
    }
  }
  memcpy(data.dptr + data.dsize, bytes, length);
  data.dsize += length;
}

void WriteToken::WriteTo(Writable& out) const {
  out.Write((unsigned int)allocated);
  if (allocated != 0) out.Write(data.dptr, (unsigned int)data.dsize);
}

void WriteToken::Put(Writable& out) const {
  if (data.dsize) out.WriteMem(data.dptr, data.dsize);
}

StdString WriteToken::ToString() const { return StdString(data.dptr ? data.dptr : "", data.dsize); }

bool WriteToken::operator==(const WriteToken& other) const {
  return data.dsize == other.data.dsize &&
         (data.dsize == 0 || memcmp(data.dptr, other.data.dptr, data.dsize) == 0);
}

void WriteToken::Swap(WriteToken& other) {
  Token::Data d = data;
  data = other.data;
  other.data = d;
  int32_t a = allocated;
  allocated = other.allocated;
  other.allocated = a;
}

void WriteToken::Erase() {
  if (allocated != 0) FastMemory<0>::Deallocate(data.dptr, allocated, BUFFER_SLOT);
  data = Token::Data();
  allocated = 0;
}

void WriteToken_Reader::ReadMem(void* destination, int length) {
  if (length < 0 || (int64_t)offset + length > source->GetData().dsize)
    AssertFail(ERROR_INTERNAL, "persist/writetok", 60);
  if (length) memcpy(destination, source->GetData().dptr + offset, length);
  offset += length;
}
