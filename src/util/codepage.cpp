// Code pages: UTF-8 encoding and decoding, the character model of positions
// and lengths, and conversions to and from the system encoding.
#include "util/codepage.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "error/errors.h"
#include "platform/locales.h"

namespace {

// The largest code point the 4-byte form can carry: 21 payload bits (3 in the lead byte, 6 in each
// of three continuation bytes), 2^21 - 1.
constexpr uint32_t kMaxEncodable = 2097151;

// Bytes 0x80 to 0xBF, each carrying 6 payload bits after a lead byte.
inline bool IsContinuation(unsigned char b) { return b >= 0x80 && b < 0xC0; }

// Bytes of the character at b in the counting model.
inline int ModelWidth(unsigned char b) {
  if (b >= 0xC0 && b < 0xE0) return 2;
  if (b >= 0xE0 && b < 0xF0) return 3;
  return 1;
}

}  // namespace

// The form is chosen by range, shortest first; for example, 233 (0xE9) gives 0xC0 + (233 >> 6) =
// 0xC3, then 0x80 + (233 & 0x3F) = 0xA9.
char* CodePage_WideCharToUtf8Char(wchar_t wc, char* out) {
  uint32_t c = static_cast<uint32_t>(wc);
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  if (c < 0x80) {
    *o++ = (unsigned char)c;
  } else if (c < 0x800) {
    *o++ = (unsigned char)(0xC0 + (c >> 6));
    *o++ = (unsigned char)(0x80 + (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = (unsigned char)(0xE0 + (c >> 12));
    *o++ = (unsigned char)(0x80 + ((c >> 6) & 0x3F));
    *o++ = (unsigned char)(0x80 + (c & 0x3F));
  } else if (c <= kMaxEncodable) {
    *o++ = (unsigned char)(0xF0 + (c >> 18));
    *o++ = (unsigned char)(0x80 + ((c >> 12) & 0x3F));
    *o++ = (unsigned char)(0x80 + ((c >> 6) & 0x3F));
    *o++ = (unsigned char)(0x80 + (c & 0x3F));
  }
  // A code point above the limit matches no branch, so o is still out and the caller sees no bytes
  // written.
  return reinterpret_cast<char*>(o);
}

void CodePage_WideCharToUtf8(wchar_t c, char*& out) { out = CodePage_WideCharToUtf8Char(c, out); }

void CodePage_WideCharToUtf8(wchar_t c, StdString& out) {
  // Four bytes hold the longest form.
  char bytes[4];
  char* end = CodePage_WideCharToUtf8Char(c, bytes);
  out.append(bytes, end - bytes);
}

void CodePage_WideStrToUtf8(const wchar_t* text, int length, char*& out) {
  for (int i = 0; i < length; ++i) out = CodePage_WideCharToUtf8Char(text[i], out);
}

StdString CodePage_WideStrToUtf8(const wchar_t* text, int length) {
  StdString result;
  for (int i = 0; i < length; ++i) CodePage_WideCharToUtf8(text[i], result);
  return result;
}

wchar_t CodePage_Utf8ToWideChar(const char*& p, const char* end) {
  if (p >= end) return CODEPAGE_INVALID;
  unsigned char lead = (unsigned char)*p++;
  if (lead < 0x80) return (wchar_t)lead;
  int more;
  uint32_t value;
  // Continuation bytes (0x80 to 0xBF) and bytes above 0xF7 cannot start a character; the lead byte
  // is still consumed.
  if (lead < 0xC0 || lead > 0xF7) return CODEPAGE_INVALID;
  // The lead's high bits tell how many continuation bytes follow and its low bits start the value;
  // for example, C3 A9 gives (3 << 6) | 0x29 = 233.
  if (lead < 0xE0) {
    more = 1;
    value = lead & 0x1F;
  } else if (lead < 0xF0) {
    more = 2;
    value = lead & 0x0F;
  } else {
    more = 3;
    value = lead & 0x07;
  }
  while (more-- > 0) {
    // A sequence cut off by end or by a byte that is not a continuation is invalid; the bytes read
    // so far stay consumed, so the next call resumes after them.
    if (p >= end) return CODEPAGE_INVALID;
    unsigned char b = (unsigned char)*p++;
    if (!IsContinuation(b)) return CODEPAGE_INVALID;
    value = (value << 6) | (b & 0x3F);
  }
  return (wchar_t)value;
}

wchar_t* CodePage_Utf8ToWideStr(const char* bytes, int length, wchar_t* buffer) {
  const char* p = bytes;
  const char* end = bytes + (length > 0 ? length : 0);
  while (p < end) {
    wchar_t c = CodePage_Utf8ToWideChar(p, end);
    // Invalid sequences write nothing, so the end returned can fall short of length characters.
    if (c != CODEPAGE_INVALID) *buffer++ = c;
  }
  return buffer;
}

int CodePage_Utf8Length(const char* bytes, int length) {
  int count = 0;
  // Steps by the model width of each lead byte, reading only bytes before length; a lead whose
  // sequence is cut short by length still counts as one character.
  for (int i = 0; i < length; i += ModelWidth((unsigned char)bytes[i])) ++count;
  return count;
}

int CodePage_ByteLength(const char* bytes, int n, int limit) {
  int taken = 0;
  // Stops after n characters or once limit bytes are taken; a last character running past limit is
  // clipped: "aé" with n = 2 and limit = 2 takes 1 + 2 = 3, returned as 2.
  for (int i = 0; i < n && taken < limit; ++i) taken += ModelWidth((unsigned char)bytes[taken]);
  return taken < limit ? taken : limit;
}

int CodePage_SystemToWideStr(const char* bytes, int length, wchar_t* buffer) {
  // Called before the length check, so it runs even for empty input.
  Locales_Set(nullptr);
  if (length <= 0) return 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  const char* src = bytes;
  // Both bounds are length: at most length source bytes are read and at most length wide
  // characters written, and each character takes at least one byte.
  size_t n = mbsnrtowcs(buffer, &src, (size_t)length, (size_t)length, &state);
  // One sequence that is invalid in the system encoding fails the whole text, not only that
  // character.
  if (n == (size_t)-1) {
    WriteWarning("Conversion from system encoding failed");
    return 0;
  }
  return (int)n;
}

StdString CodePage_WideToSystemStr(const wchar_t* text, int length) {
  Locales_Set(nullptr);
  StdString result;
  if (length <= 0) return result;
  // Each wcrtomb writes at most MB_CUR_MAX bytes, so this is room for the worst case; the size is
  // cut back to what was written at the end.
  result.resize((size_t)length * MB_CUR_MAX);
  char* out = result.data();
  unsigned skipped = 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  for (int i = 0; i < length; ++i) {
    size_t n = wcrtomb(out, text[i], &state);
    if (n == (size_t)-1) {
      // EILSEQ means only this character has no form; any other error gives up on the whole text.
      if (errno != EILSEQ) {
        WriteWarning("Conversion to system encoding failed");
        return StdString();
      }
      ++skipped;
      // After EILSEQ the conversion state is unspecified, so it starts again from the initial
      // state.
      memset(&state, 0, sizeof state);
      continue;
    }
    out += n;
  }
  if (skipped) WriteWarning("Conversion to system encoding failed on %u characters", skipped);
  result.resize(out - result.data());
  return result;
}
