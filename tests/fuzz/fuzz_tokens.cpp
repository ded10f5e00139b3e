// Fuzzes tokens and strings read from streams: the disk forms of read and
// write tokens, strings with their natural length, and a read token used as
// a stream. A form that is read back writes out as the bytes it consumed; a
// refused one leaves the stream not ok and an empty result; a token as a
// stream never hands out bytes past its end and, once not ok, stays so.
#include <algorithm>

#include "fuzz_support.h"
#include "persist/readtok.h"
#include "persist/writetok.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

// The consumed part of the input: what a round trip must give back.
std::vector<uint8_t> Consumed(const Fuzz_Stream& in) {
  return std::vector<uint8_t>(in.bytes.begin(), in.bytes.begin() + ptrdiff_t(in.offset));
}

void ReadTokens(Fuzz_Stream& in) {
  while (in.IsOk() && !in.Exhausted()) {
    size_t start = in.offset;
    ReadToken token(static_cast<Readable&>(in));
    if (!in.IsOk()) {
      FUZZ_ASSERT(token.GetData().dsize == 0 && token.Offset() == 0);
      token.SetOk();
      return;
    }
    FUZZ_ASSERT(token.Offset() >= 0 && token.Offset() <= token.GetData().dsize);
    Fuzz_Stream out;
    token.Write(out);
    std::vector<uint8_t> read(in.bytes.begin() + ptrdiff_t(start), in.bytes.begin() + ptrdiff_t(in.offset));
    // The ok flag is one byte, any value but 0 read as true.
    FUZZ_ASSERT(out.bytes.size() == read.size());
    FUZZ_ASSERT(std::equal(read.begin(), read.end() - 1, out.bytes.begin()));
    FUZZ_ASSERT((read.back() != 0) == (out.bytes.back() != 0));
    // An owner checks the flag before releasing a token.
    token.SetOk();
  }
}

void ReadWriteTokens(Fuzz_Stream& in) {
  while (in.IsOk() && !in.Exhausted()) {
    size_t start = in.offset;
    WriteToken token(in);
    if (!in.IsOk()) {
      FUZZ_ASSERT(token.Capacity() == 0 && token.Length() == 0);
      return;
    }
    FUZZ_ASSERT(token.Length() <= token.Capacity());
    // The bytes come back; the capacity may have been cut, never raised.
    Fuzz_Stream out;
    token.WriteTo(out);
    FUZZ_ASSERT(out.bytes.size() == in.offset - start);
    uint32_t stored = 0;
    memcpy(&stored, in.bytes.data() + start, 4);
    FUZZ_ASSERT(uint32_t(token.Capacity()) <= stored);
    FUZZ_ASSERT(token.Capacity() <= 2 * std::max(token.Length(), 100) + 2000000);
    FUZZ_ASSERT(std::equal(out.bytes.begin() + 4, out.bytes.end(), in.bytes.begin() + ptrdiff_t(start) + 4));
  }
}

void ReadStrings(Fuzz_Stream& in) {
  while (in.IsOk() && !in.Exhausted()) {
    size_t start = in.offset;
    String s(static_cast<Readable&>(in));
    if (!in.IsOk()) {
      // No byte of a refused string is handed out.
      FUZZ_ASSERT(s.Length() == 0);
      return;
    }
    FUZZ_ASSERT(s.Length() <= String::MAXSTRINGLENGTH);
    Fuzz_Stream out;
    out.Write(s.Str(), s.Length());
    FUZZ_ASSERT(std::equal(out.bytes.begin(), out.bytes.end(), in.bytes.begin() + ptrdiff_t(start)));
    FUZZ_ASSERT(out.bytes.size() == in.offset - start);
  }
}

// The first half of the input is the token's bytes, the second a script of
// reads: each byte picks a read and its width.
void ReadFromToken(const uint8_t* data, size_t size) {
  size_t half = size / 2;
  ReadToken token(data, int(half));
  const uint8_t* script = data + half;
  size_t steps = size - half;
  for (size_t i = 0; i < steps; i++) {
    int32_t before = token.Offset();
    bool wasok = token.IsOk();
    int64_t remaining = token.Remaining();
    uint8_t op = script[i];
    switch (op % 5) {
      case 0: {
        bool b;
        token.Read(b);
        break;
      }
      case 1: {
        unsigned n;
        token.Read(n);
        break;
      }
      case 2: {
        LongInt n;
        token.ReadLL(n);
        break;
      }
      case 3: {
        String s;
        token.Read(s);
        FUZZ_ASSERT(s.Length() <= String::MAXSTRINGLENGTH);
        break;
      }
      default: {
        uint8_t buffer[64];
        token.ReadMem(buffer, op / 5 % 65);
      }
    }
    FUZZ_ASSERT(token.Offset() >= before && token.Offset() <= token.GetData().dsize);
    FUZZ_ASSERT(token.Remaining() == token.GetData().dsize - token.Offset());
    FUZZ_ASSERT(token.Offset() - before <= remaining);
    if (!wasok) FUZZ_ASSERT(!token.IsOk());
    // The read that fails takes nothing (a string's length may have been read).
    if (wasok && !token.IsOk() && op % 5 != 3) FUZZ_ASSERT(token.Offset() == before);
  }
  token.SetOk();
  // A copy reads from the start; the rest is put out raw.
  ReadToken copy;
  copy = token;
  FUZZ_ASSERT(copy.Offset() == 0 && copy.GetData().dsize == int32_t(half));
  Fuzz_Stream rest;
  token.Put(rest);
  FUZZ_ASSERT(token.Exhausted());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  AutoUnlocker<String> frame;
  Fuzz_Stream in(data + 1, size - 1);
  // Bit 2 of the first byte hides the remaining length, as a socket does.
  in.knowsremaining = !(data[0] & 4);
  switch (data[0] & 3) {
    case 0: ReadTokens(in); break;
    case 1: ReadWriteTokens(in); break;
    case 2: ReadStrings(in); break;
    default: ReadFromToken(data + 1, size - 1);
  }
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  AutoUnlocker<String> frame;
  const char text[] = "a token's bytes";
  ReadToken read(text, int(sizeof text - 1));
  unsigned n;
  read.Read(n);
  Fuzz_Stream readform;
  read.Write(readform);
  ReadToken().Write(readform);
  readform.bytes.insert(readform.bytes.begin(), 0);
  Fuzz_Seed("readtoken", readform.bytes);

  Fuzz_Stream writeform;
  WriteToken written(text, int(sizeof text - 1));
  written.WriteTo(writeform);
  WriteToken().WriteTo(writeform);
  WriteToken grown;
  for (int i = 0; i < 30; i++) grown.WriteMem(text, int(sizeof text - 1));
  grown.WriteTo(writeform);
  writeform.bytes.insert(writeform.bytes.begin(), 1);
  Fuzz_Seed("writetoken", writeform.bytes);

  Fuzz_Stream strings;
  strings.WriteCStr("");
  strings.WriteCStr("text");
  strings.WriteCStr("\xc3\xa9t\xc3\xa9");
  strings.bytes.insert(strings.bytes.begin(), 2);
  Fuzz_Seed("strings", strings.bytes);

  std::vector<uint8_t> script = {3};
  script.insert(script.end(), readform.bytes.begin() + 1, readform.bytes.end());
  for (uint8_t op : {1, 3, 0, 2, 4, 9, 14, 1, 3}) script.push_back(op);
  Fuzz_Seed("script", script);
}
