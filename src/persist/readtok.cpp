// ReadToken: the long-lived byte buffer read as a stream, with its fault state
// and its bounds-checked disk form.
#include "persist/readtok.h"

#include <cstring>
#include <vector>

#include "error/errors.h"

namespace {

constexpr int BUFFER_SLOT = 1;
constexpr int OBJECT_SLOT = 7;

}  // namespace

void* ReadToken::operator new(size_t size) { return FastMemory<100>::Allocate(size, OBJECT_SLOT); }

void ReadToken::operator delete(void* pointer, size_t size) {
  FastMemory<100>::Deallocate(pointer, size, OBJECT_SLOT);
}

// Every token has a buffer of at least one byte.
void ReadToken::Allocate(int32_t size) {
  data.dptr = static_cast<char*>(FastMemory<100>::Allocate(size > 0 ? size : 1, BUFFER_SLOT));
  if (!data.dptr) AssertFail(ERROR_SYSTEMCALL, "persist/readtok", 13);
  data.dsize = size;
}

void ReadToken::Release() {
  if (!ok) AssertFail(ERROR_INTERNAL, "persist/readtok", 19);
  if (data.dptr) FastMemory<100>::Deallocate(data.dptr, data.dsize > 0 ? data.dsize : 1, BUFFER_SLOT);
  data = Token::Data();
}

ReadToken::ReadToken() { Allocate(0); }

ReadToken::ReadToken(const void* bytes, int length) {
  Allocate(length > 0 ? length : 0);
  if (length > 0) memcpy(data.dptr, bytes, length);
}

ReadToken::ReadToken(const StdString& text) : ReadToken(text.data(), (int)text.size()) {}

ReadToken::ReadToken(const ReadToken& other) : Token(), Readable(), offset(other.offset), ok(other.ok) {
  Allocate(other.data.dsize);
  if (other.data.dsize) memcpy(data.dptr, other.data.dptr, other.data.dsize);
}

ReadToken::ReadToken(Readable& in) {
  unsigned int length = 0;
  in.Read(length);
  int64_t remaining = in.Remaining();
  if (length > (unsigned)INT32_MAX || (remaining >= 0 && (int64_t)length > remaining)) {
    in.SetNotOk();
    Allocate(0);
    return;
  }
  if (remaining < 0 && length > Readable_PIECE) {
    // A source that cannot tell what it holds: the bytes are taken as they
    // come, so that a damaged length claims no more memory than arrives.
    std::vector<char> bytes;
    if (Readable_ReadPieces(in, bytes, length)) {
      Allocate((int32_t)length);
      memcpy(data.dptr, bytes.data(), length);
    } else {
      Allocate(0);
    }
  } else {
    Allocate((int32_t)length);
    // Bytes a failing source does not deliver stay defined.
    if (remaining < 0) memset(data.dptr, 0, length);
    if (length) in.ReadMem(data.dptr, (int)length);
  }
  unsigned int storedoffset = 0;
  in.Read(storedoffset);
  bool storedok = true;
  in.Read(storedok);
  if (storedoffset > length) in.SetNotOk();
  if (!in.IsOk()) {
    // A malformed source gives an empty token, itself ok.
    FastMemory<100>::Deallocate(data.dptr, data.dsize > 0 ? data.dsize : 1, BUFFER_SLOT);
    Allocate(0);
    return;
  }
  offset = (int32_t)storedoffset;
  ok = storedok;
}

ReadToken::ReadToken(const Token::Data& adopt) {
  data = adopt;
  if (!data.dptr) Allocate(0);
}

ReadToken::~ReadToken() { Release(); }

ReadToken& ReadToken::operator=(const ReadToken& other) {
  if (this == &other) {
    offset = 0;
    return *this;
  }
  Release();
  Allocate(other.data.dsize);
  if (other.data.dsize) memcpy(data.dptr, other.data.dptr, other.data.dsize);
  ok = other.ok;
  offset = 0;
  return *this;
}

void ReadToken::ReadMem(void* destination, int length) {
  if (length < 0 || !data.dptr || (int64_t)offset + length > data.dsize) {
    ok = false;
    return;
  }
  if (length) memcpy(destination, data.dptr + offset, length);
  offset += length;
}

void ReadToken::Write(Writable& out) const {
  out.Write(data.dptr, (unsigned int)data.dsize);
  out.Write((unsigned int)offset);
  out.Write(ok);
}

void ReadToken::Put(Writable& out) {
  if (offset < data.dsize) out.WriteMem(data.dptr + offset, data.dsize - offset);
  offset = data.dsize;
}
