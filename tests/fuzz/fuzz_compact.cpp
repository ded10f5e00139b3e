// Fuzzes the compact integer codecs: whatever a byte string decodes to must
// encode back to a form that decodes to the same value, no decoder reads
// past the end it is given, and the stream forms agree with the buffer forms.
#include "fuzz_support.h"
#include "util/compact.h"

namespace {

// Decodes one value of the codec at p; checks its round trip and returns the
// bytes consumed (0 when the value does not fit before end).
template <class T, int MAX>
int Check(const uint8_t* p, const uint8_t* end, int (*length)(unsigned char),
          T (*read)(const unsigned char*, const unsigned char*, int&),
          unsigned char* (*write)(unsigned char*, T), int (*size)(T)) {
  int announced = length(p[0]);
  int count = 0;
  if (end - p < announced) {
    try {
      read(p, end, count);
    } catch (const Fuzz_Fatal& f) {
      Fuzz_Check(f, {{"util/compact", 66}});
      return 0;
    }
    Fuzz_Fail("a value passing the end was decoded");
  }
  T value = read(p, end, count);
  FUZZ_ASSERT(count == announced);
  unsigned char buffer[MAX];
  unsigned char* after = write(buffer, value);
  int written = int(after - buffer);
  FUZZ_ASSERT(written == size(value));
  int again = 0;
  FUZZ_ASSERT(read(buffer, after, again) == value);
  FUZZ_ASSERT(again == written);
  if (written == count) FUZZ_ASSERT(memcmp(buffer, p, size_t(count)) == 0);
  return count;
}

int32_t Read32(const unsigned char* p, const unsigned char* e, int& c) { return Compact::Read(p, e, c); }
int64_t Read64(const unsigned char* p, const unsigned char* e, int& c) { return Compact::ReadLL(p, e, c); }
unsigned char* Write32(unsigned char* b, int32_t v) { return Compact::Write(b, v); }
unsigned char* Write64(unsigned char* b, int64_t v) { return Compact::WriteLL(b, v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  // The first byte chooses the codec; the rest is a run of values.
  bool wide = data[0] & 1;
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  std::vector<int64_t> values;
  while (p < end) {
    int n = wide ? Check<int64_t, 9>(p, end, Compact::LengthLL, Read64, Write64, Compact::SizeLL)
                 : Check<int32_t, 5>(p, end, Compact::Length, Read32, Write32, Compact::Size);
    if (n == 0) break;
    int count = 0;
    values.push_back(wide ? Compact::ReadLL(p, end, count) : Compact::Read(p, end, count));
    p += n;
  }
  size_t complete = size_t(p - (data + 1));

  // The same run read from a failing stream: the same values, and not ok
  // exactly when a value was cut off.
  Fuzz_Stream in(data + 1, size - 1);
  for (int64_t v : values) FUZZ_ASSERT((wide ? Compact::ReadLL(in) : int64_t(Compact::Read(in))) == v);
  FUZZ_ASSERT(in.IsOk() && in.offset == complete);
  if (complete < size - 1) {
    if (wide)
      Compact::ReadLL(in);
    else
      Compact::Read(in);
    FUZZ_ASSERT(!in.IsOk());
  }

  // And in place from a memory range.
  Compact_Readable memory(data + 1, data + 1 + complete);
  for (int64_t v : values) FUZZ_ASSERT((wide ? Compact::ReadLL(memory) : int64_t(Compact::Read(memory))) == v);
  FUZZ_ASSERT(memory.Position() == data + 1 + complete);

  // Every value written to a stream reads back.
  Fuzz_Stream out;
  for (int64_t v : values) {
    if (wide)
      Compact::WriteLL(out, v);
    else
      Compact::Write(out, int32_t(v));
  }
  for (int64_t v : values) FUZZ_ASSERT((wide ? Compact::ReadLL(out) : int64_t(Compact::Read(out))) == v);
  FUZZ_ASSERT(out.IsOk() && out.Exhausted());
  return 0;
}

void Fuzz_MakeSeeds() {
  // Values around every length boundary of both codecs, written by them.
  const int64_t edges[] = {0, 127, 128, -1, 16127, -16128, 16128, 15103, 15104, 8388607, -8388608, 8388608,
                           INT32_MAX, INT32_MIN, INT64_C(549755813887), INT64_C(140737488355327),
                           INT64_C(36028797018963967), INT64_MAX, INT64_MIN};
  for (int wide = 0; wide < 2; wide++) {
    std::vector<uint8_t> bytes = {uint8_t(wide)};
    for (int64_t v : edges) {
      unsigned char buffer[9];
      unsigned char* after = wide ? Compact::WriteLL(buffer, v) : Compact::Write(buffer, int32_t(v));
      bytes.insert(bytes.end(), buffer, after);
    }
    Fuzz_Seed(wide ? "edges64" : "edges32", bytes);
  }
}
