// ReadToken: received or stored bytes handed out again as a stream that
// remembers whether every read so far was well formed. Buffers and token
// objects live in the long-lived pool.
#pragma once

#include <cstddef>

#include "persist/rw.h"
#include "persist/token.h"
#include "util/fastmem.h"

class ReadToken : public Token, public Readable {
 public:
  ReadToken();
  ReadToken(const void* bytes, int length);
  explicit ReadToken(const StdString& text);
  // The same bytes, offset and ok.
  ReadToken(const ReadToken& other);
  // The disk form: natural length, the bytes, natural offset, boolean ok. A
  // length beyond what the source holds, or an offset beyond the length, marks
  // the source not ok and gives an empty token. A read token as the source
  // must be passed as a Readable, else the copy constructor is chosen.
  explicit ReadToken(Readable& in);
  // Adopts a buffer of the long-lived pool of exactly dsize bytes (1 when empty).
  explicit ReadToken(const Token::Data& adopt);
  // A token must be ok when it is released.
  ~ReadToken() override;
  // The other's bytes and ok, read from the start.
  ReadToken& operator=(const ReadToken& other);

  // Copies length bytes when they are there; otherwise copies nothing, keeps
  // the offset and clears ok for good.
  void ReadMem(void* destination, int length) override;
  bool IsOk() override { return ok; }
  void SetOk() override { ok = true; }
  void SetNotOk() override { ok = false; }
  bool Exhausted() override { return offset == data.dsize; }
  int64_t Remaining() override { return data.dsize - offset; }

  int32_t Offset() const { return offset; }
  void Write(Writable& out) const;
  // Writes the bytes not yet read, raw, and moves to the end.
  void Put(Writable& out);

  static void* operator new(size_t size);
  static void operator delete(void* pointer, size_t size);

 private:
  void Allocate(int32_t size);
  void Release();

  int32_t offset = 0;
  bool ok = true;
};
