// Percent-encoding of string fields in the import/export text format.
#include "util/url.h"

#include <array>

#include "error/errors.h"
#include "util/codepage.h"

namespace {

// The bytes that make a string need quotes: 0x00 to 0x20, '"', '%', '+', ';',
// '~' and 0x7F to 0xFF.
constexpr std::array<bool, 256> MakeTriggers() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++) t[c] = c <= 0x20 || c >= 0x7F;
  t['"'] = t['%'] = t['+'] = t[';'] = t['~'] = true;
  return t;
}
constexpr std::array<bool, 256> kTriggers = MakeTriggers();

// The bytes written as '%' and two digits inside the quotes: the triggers
// apart from the tilde, which stands for itself.
constexpr std::array<bool, 256> MakeEscaped() {
  std::array<bool, 256> t = MakeTriggers();
  t['~'] = false;
  return t;
}
constexpr std::array<bool, 256> kEscaped = MakeEscaped();

// A source longer than this cannot be a string at all.
constexpr size_t kMaxSource = 33000;

}  // namespace

bool Url_NeedsEncoding(const char* bytes, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; i++)
    if (kTriggers[p[i]]) return true;
  return false;
}

bool Url_NeedsEncoding(const String& s) { return Url_NeedsEncoding(s.Str(), s.Length()); }

void Url_EncodeTo(const char* bytes, size_t length, StdString& out) {
  if (length > kMaxSource) AssertFail(ERROR_MISMATCH, "util/url", 20);
  if (!Url_NeedsEncoding(bytes, length)) {
    out.append(bytes, length);
    return;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  out.reserve(out.size() + length * 3 + 2);
  out.push_back('"');
  for (size_t i = 0; i < length; i++) {
    unsigned char c = p[i];
    if (kEscaped[c]) {
      char escape[3] = {'%', kDigits[c >> 4], kDigits[c & 15]};
      out.append(escape, 3);
    } else {
      out.push_back(char(c));
    }
  }
  out.push_back('"');
}

StdString Url_Encode(const String& s) {
  StdString out;
  Url_EncodeTo(s.Str(), s.Length(), out);
  return out;
}

bool Url_Decode(const char* text, size_t length, String& out) {
  static char decoded[String::MAXSTRINGLENGTH];
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = p[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      if (i + 1 < length && p[i + 1] == '%') {
        i++;
      } else {
        int high = i + 1 < length ? CodePage_HexValue((unsigned char)p[i + 1]) : -1;
        int low = i + 2 < length ? CodePage_HexValue((unsigned char)p[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        c = (unsigned char)(high * 16 + low);
        i += 2;
      }
    }
    if (n == sizeof decoded) return false;
    decoded[n++] = char(c);
  }
  out = String(decoded, unsigned(n));
  return true;
}
