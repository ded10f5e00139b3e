// String functions that cut, join and repeat strings.
#include "type/strslice.h"

#include <cstring>

#include "type/strbuild.h"
#include "util/codepage.h"

namespace {

constexpr uint32_t MAXLENGTH = String::MAXSTRINGLENGTH;

// Bytes taken by the first n characters of s.
uint32_t CharBytes(const String& s, uint32_t n) {
  // The byte length of the first n characters, bounded by the string's byte length.
  return (uint32_t)CodePage_ByteLength(String_Bytes(s), (int)n, (int)s.Length());
}

// Two bytes are read, so callers first check that two remain.
bool IsNoBreakSpace(const unsigned char* p) { return p[0] == 0xC2 && p[1] == 0xA0; }

}  // namespace

// The sum is taken in 64 bits, so two long lengths cannot wrap before the limit test. When one
// side is empty, the other handle is returned and its block is shared.
String String_Slice::Concat(String a, String b) {
  uint64_t total = (uint64_t)a.Length() + b.Length();
  if (total > MAXLENGTH) return String();
  if (total == 0) return String_Empty();
  if (b.IsEmpty()) return a;
  if (a.IsEmpty()) return b;
  char* out;
  String result = String_New((uint32_t)total, out);
  memcpy(out, a.Str(), a.Length());
  memcpy(out + a.Length(), b.Str(), b.Length());
  return result;
}

// Each side strips single spaces and C2 A0 pairs in any mix. The end - begin >= 2 test keeps the
// pair check inside the remaining bytes: " \xC2\xA0ab " becomes "ab".
String String_Slice::Trim(String s) {
  const unsigned char* p = (const unsigned char*)String_Bytes(s);
  uint32_t begin = 0;
  uint32_t end = s.Length();
  while (begin < end) {
    if (p[begin] == ' ') begin++;
    else if (end - begin >= 2 && IsNoBreakSpace(p + begin)) begin += 2;
    else break;
  }
  while (end > begin) {
    if (p[end - 1] == ' ') end--;
    else if (end - begin >= 2 && IsNoBreakSpace(p + end - 2)) end -= 2;
    else break;
  }
  if (begin == end) return String_Empty();
  // When nothing was stripped, s itself is returned.
  if (begin == 0 && end == s.Length()) return s;
  return String(s.Str() + begin, end - begin);
}

String String_Slice::ByteLeft(String s, Natural n) {
  if (n >= s.Length()) return s;
  return String(String_Bytes(s), n);
}

String String_Slice::Left(String s, Natural n) {
  // n counts characters, and CharBytes turns them into a byte length.
  if (n >= (Natural)s.CharLength()) return s;
  return String(String_Bytes(s), CharBytes(s, n));
}

String String_Slice::ByteRight(String s, Natural n) {
  if (n >= s.Length()) return s;
  return String(s.Str() + s.Length() - n, n);
}

// The bytes of the first chars - n characters are skipped. For the last 2 characters of "héllo",
// h, é and l take 4 bytes, which leaves "lo".
String String_Slice::Right(String s, Natural n) {
  Natural chars = (Natural)s.CharLength();
  if (n >= chars) return s;
  uint32_t skip = CharBytes(s, chars - n);
  return String(s.Str() + skip, s.Length() - skip);
}

String String_Slice::ByteSlice(String s, Natural p, Natural len) {
  // p is 1-based. A p outside 1..Length() gives an allocated empty string, and len is clipped to
  // the bytes left.
  if (p == 0 || p > s.Length()) return String_Empty();
  uint32_t available = s.Length() - (p - 1);
  return String(s.Str() + p - 1, len < available ? len : available);
}

// On "abcdef", 0x00030002 takes 2 bytes from 0-based start 3, giving "de".
String String_Slice::ByteSlice2(String s, Natural startlength) {
  Natural length = startlength & 0xFFFF;
  Natural start = startlength >> 16;
  if (length == 0 || start >= s.Length()) return String_Empty();
  uint32_t available = s.Length() - start;
  return String(s.Str() + start, length < available ? length : available);
}

String String_Slice::At(String s, Natural p) {
  // The offset is the byte length of the p - 1 characters before this one, and the code page gives
  // the character's width.
  if (p == 0 || p > (Natural)s.CharLength()) return String();
  uint32_t offset = CharBytes(s, p - 1);
  uint32_t width = (uint32_t)CodePage_ByteLength(s.Str() + offset, 1, (int)(s.Length() - offset));
  return String(s.Str() + offset, width);
}

String String_Slice::Ascii(Natural n) {
  if (n < 1 || n > 255) return String();
  return String((char)n, 1);
}

String String_Slice::Repeat(String s, Natural n) {
  if (n == 0) return String_Empty();
  // With n 1 or an empty s, s itself is returned and its block is shared.
  if (n == 1 || s.IsEmpty()) return s;
  // The product is taken in 64 bits, so n times the length cannot wrap before it is compared with
  // the limit.
  if (n > MAXLENGTH || (uint64_t)n * s.Length() > MAXLENGTH) return String();
  char* out;
  String result = String_New(n * s.Length(), out);
  for (Natural i = 0; i < n; i++) memcpy(out + (size_t)i * s.Length(), s.Str(), s.Length());
  return result;
}
