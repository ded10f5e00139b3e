// Byte streams: the default fixed-width encodings of Readable and Writable.
#include "persist/rw.h"

#include <algorithm>
#include <cstring>

#include "type/strings_.h"

void Readable::Read(bool& b) {
  unsigned char byte = 0;
  // The byte starts at 0, so a stream whose ReadMem copies nothing on failure yields false.
  ReadNumber(&byte, 1);
  b = byte != 0;
}

void Readable::Read(unsigned int& n) { ReadNumber(&n, 4); }

void Readable::ReadLL(LongInt& n) { ReadNumber(&n, 8); }

void Readable::Read(String& s) {
  unsigned int length = 0;
  Read(length);
  s = String(length, *this);
}

bool Readable_ReadPieces(Readable& in, std::vector<char>& bytes, unsigned length) {
  bytes.clear();
  // Each pass grows the vector by at most one piece before reading into it, so a damaged length
  // costs at most 65,536 bytes beyond what the stream delivered. The loop stops at the first
  // failed read.
  while (bytes.size() < length && in.IsOk()) {
    size_t at = bytes.size();
    size_t piece = std::min<size_t>(Readable_PIECE, length - at);
    bytes.resize(at + piece);
    in.ReadMem(bytes.data() + at, (int)piece);
  }
  return in.IsOk();
}

void Writable::Write(bool b) {
  unsigned char byte = b ? 1 : 0;
  WriteNumber(&byte, 1);
}

void Writable::Write(unsigned int n) { WriteNumber(&n, 4); }

void Writable::WriteLL(LongInt n) { WriteNumber(&n, 8); }

void Writable::Write(const char* text, unsigned int length) {
  Write(length);
  if (length) WriteMem(text, (int)length);
}

// Streams without marks reach these two; any call is fatal.
void Writable::WriteMark(char) { AssertFail(ERROR_INTERNAL, "persist/rw", 114); }

void Writable::RewriteMark(char) { AssertFail(ERROR_INTERNAL, "persist/rw", 116); }

void Writable::WriteCStr(const char* text) { Write(text, (unsigned int)strlen(text)); }
