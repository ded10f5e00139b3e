// String functions with natural results: lengths, bytes, searching and
// character positions.
#include "type/strsearch.h"

#include <cstring>

#include "type/strbuild.h"
#include "util/codepage.h"

namespace {

// 1-based byte position of needle in the n bytes at text, or 0.
uint32_t Find(const char* text, uint32_t n, const char* needle, uint32_t length) {
  // An empty needle, or one longer than the text, finds nothing here, so callers that want 1 for
  // an empty needle test for it first. memmem's pointer becomes a 1-based offset: "lo" in "hello"
  // starts at offset 3, giving 4.
  if (length == 0 || length > n) return 0;
  const void* found = memmem(text, n, needle, length);
  return found ? (uint32_t)((const char*)found - text) + 1 : 0;
}

// The character position of a 1-based byte position (0 and 1 stay).
Natural CharPos(const String& text, uint32_t bytepos) {
  // The characters in the bytes before the match are counted and one is added. In "héllo" (h, C3
  // A9, l, l, o), byte position 4 has 3 bytes before it, which are 2 characters, so the character
  // position is 3.
  if (bytepos <= 1) return bytepos;
  return (Natural)CodePage_Utf8Length(text.Str(), (int)bytepos - 1) + 1;
}

// Which bytes chars holds, up to its first NUL.
struct ByteSet {
  bool has[256] = {};
  explicit ByteSet(const String& chars) {
    // Filling stops at the first NUL of chars, so byte 0 and any bytes after it are never members.
    for (const char* c = String_Bytes(chars); *c; c++) has[(unsigned char)*c] = true;
  }
};

// The first byte of text whose membership in chars is wanted.
Natural FindFirst(const String& text, const String& chars, bool wanted) {
  // Membership is tested per byte, but the position is reported in characters, counting those in
  // the i bytes before the match.
  ByteSet set(chars);
  const char* bytes = String_Bytes(text);
  for (uint32_t i = 0; i < text.Length(); i++)
    if (set.has[(unsigned char)bytes[i]] == wanted) return (Natural)CodePage_Utf8Length(bytes, (int)i) + 1;
  return 0;
}

// The last character of text whose bytes' occurrence inside chars is wanted.
Natural FindLast(const String& text, const String& chars, bool wanted) {
  if (chars.IsEmpty()) return 0;
  const char* bytes = String_Bytes(text);
  uint32_t size = text.Length();
  Natural last = 0;
  Natural position = 0;
  // The loop steps one character at a time, taking its width from the code page. It keeps the last
  // position whose whole byte sequence occurs as a substring of chars, so é (C3 A9) matches only
  // where chars holds C3 A9 together.
  for (uint32_t i = 0; i < size;) {
    uint32_t width = (uint32_t)CodePage_ByteLength(bytes + i, 1, (int)(size - i));
    position++;
    if ((memmem(chars.Str(), chars.Length(), bytes + i, width) != nullptr) == wanted) last = position;
    i += width;
  }
  return last;
}

Natural Slice(const char* needle, uint32_t needlesize, const char* text, uint32_t textsize, Natural p,
              Natural len) {
  // p is 1-based, and a p beyond the text gives 0. The window is the smaller of len and the bytes
  // left from p, and the result counts from p: "ab" in "abcabc" with p 3 and len 4 searches "cabc"
  // and returns 2.
  if (p == 0 || p - 1 >= textsize) return 0;
  if (needlesize == 0) return 1;
  uint32_t start = p - 1;
  uint32_t available = textsize - start;
  return Find(text + start, len < available ? len : available, needle, needlesize);
}

}  // namespace

Natural String_Search::Length(String s) { return (Natural)s.CharLength(); }

Natural String_Search::Size(String s) { return s.Length(); }

Natural String_Search::Code(String s, Natural p) {
  // The byte is read as unsigned, so the result is 0 to 255.
  if (p == 0 || p > s.Length()) return 0;
  return (unsigned char)s.Str()[p - 1];
}

Natural String_Search::BytePos(String needle, String text) {
  if (text.IsNull()) return 0;
  // Null text is tested before the empty needle, so an empty needle gives 0 in null text but 1 in
  // an allocated empty text.
  if (needle.IsEmpty()) return 1;
  return Find(text.Str(), text.Length(), needle.Str(), needle.Length());
}

Natural String_Search::Pos(String needle, String text) { return CharPos(text, BytePos(needle, text)); }

// The scan runs backward from the last offset where the needle still fits, so the rightmost match
// wins even when matches overlap: "aa" in "aaa" is found at byte 2.
Natural String_Search::RPos(String needle, String text) {
  if (text.Length() < needle.Length()) return 0;
  if (needle.IsEmpty()) return (Natural)text.CharLength();
  const char* bytes = text.Str();
  for (uint32_t i = text.Length() - needle.Length() + 1; i-- > 0;)
    if (memcmp(bytes + i, needle.Str(), needle.Length()) == 0) return CharPos(text, i + 1);
  return 0;
}

// Each search restarts just past the previous match, so matches never overlap: "aa" in "aaaa"
// counts 2, not 3.
Natural String_Search::CountPos(String needle, String text) {
  if (needle.IsEmpty() || text.IsEmpty()) return 0;
  Natural count = 0;
  uint32_t pos = 0;
  while (uint32_t found = Find(text.Str() + pos, text.Length() - pos, needle.Str(), needle.Length())) {
    count++;
    pos += found - 1 + needle.Length();
  }
  return count;
}

Natural String_Search::FindOf(String text, String chars) {
  if (text.IsNull() || chars.IsNull()) return 0;
  return FindFirst(text, chars, true);
}

// A null chars returns 1 without looking at text.
Natural String_Search::FindNotOf(String text, String chars) {
  if (text.IsNull()) return 0;
  if (chars.IsNull()) return 1;
  return FindFirst(text, chars, false);
}

Natural String_Search::RFindOf(String text, String chars) { return FindLast(text, chars, true); }

Natural String_Search::RFindNotOf(String text, String chars) { return FindLast(text, chars, false); }

// n is counted down at each line feed. The result is that line feed's 1-based byte position: n 2
// in "a\nb\nc" gives 4.
Natural String_Search::LinePos(String s, Natural n) {
  if (n == 0) return 0;
  const char* bytes = String_Bytes(s);
  for (uint32_t i = 0; i < s.Length(); i++)
    if (bytes[i] == '\n' && --n == 0) return i + 1;
  return 0;
}

Natural String_Search::SliceBytePos(String needle, String text, Natural p, Natural len) {
  return Slice(String_Bytes(needle), needle.Length(), String_Bytes(text), text.Length(), p, len);
}

// The bytes before the first NUL are the needle and those after it are the text. The start is
// 0-based, so start + 1 goes to Slice; 0x00020005 means start 2 and length 5. A zero length, an
// empty operand or no NUL gives 0.
Natural String_Search::SliceBytePos2(String packed, Natural startlength) {
  Natural length = startlength & 0xFFFF;
  Natural start = startlength >> 16;
  if (length == 0 || packed.IsEmpty()) return 0;
  const char* bytes = packed.Str();
  const char* nul = (const char*)memchr(bytes, 0, packed.Length());
  if (!nul) return 0;
  uint32_t needlesize = (uint32_t)(nul - bytes);
  return Slice(bytes, needlesize, nul + 1, packed.Length() - needlesize - 1, start + 1, length);
}

// strstr stops at the first NUL of either string, so bytes after an embedded NUL take no part.
bool String_Search::Contains(String text, String pattern) {
  if (text.IsNull()) return false;
  if (pattern.IsNull()) return true;
  return strstr(text.Str(), pattern.Str()) != nullptr;
}
