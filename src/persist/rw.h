// Byte streams: the abstract input and output every stored, sent or compared
// value passes through, with the system's plain fixed-width encodings.
#pragma once

#include <cstdint>
#include <vector>

#include "error/errors.h"

class String;

typedef int64_t LongInt;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "fixed-width stream forms are written least significant byte first");

class Readable {
 public:
  virtual ~Readable() {}

  // One byte: 0 is false, anything else true.
  virtual void Read(bool& b);
  // 4 bytes, least significant first.
  virtual void Read(unsigned int& n);
  // 8 bytes, least significant first.
  virtual void ReadLL(LongInt& n);
  // A natural length (through Read(unsigned&)), then that many bytes; a length
  // above the string limit marks the stream not ok and gives the null string.
  virtual void Read(String& s);
  virtual void ReadMem(void* destination, int length) = 0;
  virtual bool IsOk() { return true; }
  virtual void SetOk() {}
  // Streams that can fail keep a fault state; for the others a fault is fatal.
  virtual void SetNotOk() { AssertFail(ERROR_INTERNAL, "persist/rw", 24); }
  virtual bool Exhausted() { return false; }
  // The bytes left to read, or -1 when the stream does not know.
  virtual int64_t Remaining() { return -1; }

  void ReadNumber(void* destination, int width) { ReadMem(destination, width); }
};

// Reads length bytes into bytes in pieces of Readable_PIECE, growing it only
// as the bytes arrive; false, with the stream not ok, when they do not all
// come. For sources that cannot tell how much they hold.
constexpr unsigned Readable_PIECE = 65536;
bool Readable_ReadPieces(Readable& in, std::vector<char>& bytes, unsigned length);

class Writable {
 public:
  virtual ~Writable() {}

  virtual void Write(bool b);                                 // one byte, 1 or 0
  virtual void Write(unsigned int n);                         // 4 bytes, least significant first
  virtual void WriteLL(LongInt n);                            // 8 bytes, least significant first
  virtual void Write(const char* text, unsigned int length);  // natural length, then the bytes
  virtual void WriteMem(const void* source, int length) = 0;
  // A one-byte mark that can be replaced later; only some streams have marks.
  virtual void WriteMark(char mark);
  virtual void RewriteMark(char mark);

  void WriteNumber(const void* source, int width) { WriteMem(source, width); }
  // A NUL-terminated text as its length (without the NUL) and its bytes.
  void WriteCStr(const char* text);
};
