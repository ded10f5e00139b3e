// The reader of the import/export text format.
#include "util/import.h"

#include <QLocale>
#include <QString>
#include <cstring>

#include "error/errors.h"
#include "platform/locales.h"
#include "util/url.h"

namespace {
constexpr size_t kNoPosition = size_t(-1);
}

void Import::Line::Reset(const char* newtext, size_t newsize) {
  text = newtext;
  size = newsize;
  position = 0;
  erroroccurred = false;
}

bool Import::Line::GetString2(String& out) {
  if (LineEnd()) {
    out = String();
    return true;
  }
  const char* start = text + position;
  size_t rest = size - position;
  if (*start == '"') {
    const char* close = static_cast<const char*>(memchr(start + 1, '"', rest - 1));
    size_t inner = close ? size_t(close - start - 1) : rest - 1;
    position = close ? position + inner + 2 : size;
    return Url_Decode(start + 1, inner, out);
  }
  const char* stop = static_cast<const char*>(memchr(start, ';', rest));
  size_t field = stop ? size_t(stop - start) : rest;
  position += field;
  if (field > String::MAXSTRINGLENGTH) return false;
  out = String(start, unsigned(field));
  return true;
}

bool Import::Line::GetDelimiter2() {
  if (!LineEnd() && size - position >= 2 && text[position] == ';' && text[position + 1] == ' ') {
    position += 2;
    return true;
  }
  erroroccurred = true;
  Skip();
  return false;
}

bool Import::Line::GetName2(String& name) {
  if (!GetString2(name)) {
    erroroccurred = true;
    Skip();
    return false;
  }
  return GetDelimiter2();
}

Import::Action Import::Line::GetAction2() {
  String field;
  if (GetString2(field) && field.Length() == 1) {
    switch (field.Str()[0]) {
      case 'C':
        return Export::CHANGED;
      case 'D':
        return Export::DELETED;
      case 'G':
        return Export::GET;
      case 'I':
        return Export::INSERTED;
      case 'N':
        return Export::NULLED;
    }
  }
  erroroccurred = true;
  return Export::GET;
}

Import::Import(FILE* file, int reason) : file(file) {
  (void)reason;
  ReadLine();
}

void Import::ClearEmpty(int reason) {
  if (!empty) AssertFail(reason, "util/import", 97);
  ReadLine();
}

void Import::GetEnd(int reason) {
  if (empty) AssertFail(reason, "util/import", 103);
  buffer.clear();
  length = 0;
  ReadLine();
}

// Appends bytes up to and including the next line feed to the text read so
// far. Without a line feed the stream's end is cleared, so that bytes
// appended to the file later are read by the next attempt.
void Import::ReadLine() {
  empty = true;
  line.Reset(nullptr, 0);
  line.position = kNoPosition;
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    buffer.push_back(char(c));
    if (c == '\n') break;
  }
  if (buffer.empty() || buffer.back() != '\n') {
    clearerr(file);
    return;
  }
  eol_size = buffer.size() >= 2 && buffer[buffer.size() - 2] == '\r' ? 2 : 1;
  length = buffer.size() - size_t(eol_size);
  empty = false;
  line.Reset(buffer.data(), length);
}

bool Import::InterpretBool2(const String& text, bool& value) {
  if (text.Length() != 1) return false;
  char c = text.Str()[0];
  if (c != 'Y' && c != 'N') return false;
  value = c == 'Y';
  return true;
}

// A plain decimal text (blanks around it, an optional sign, digits with at
// most one point) is read exactly, rounded half away from zero in the sixth
// decimal: a double cannot hold the 18 digits of a large number, and every
// number the system writes must read back as itself. Other forms that the
// English locale accepts go through it.
bool Import::InterpretNumber2(const String& text, Number& value) {
  const char* p = text.Str();
  const char* end = p + text.Length();
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
  if (p == end) return false;
  bool negative = *p == '-';
  const char* q = p + (*p == '-' || *p == '+');
  Number::Real whole = 0;
  int digits = 0;
  bool plain = true;
  for (; q < end && *q >= '0' && *q <= '9'; q++, digits++) {
    whole = whole * 10 + (*q - '0');
    if (whole > Number::LIMIT / Number::ONE) {
      plain = false;
      break;
    }
  }
  Number::Real fraction = 0;
  int decimals = 0;
  bool roundup = false;
  if (q < end && *q == '.') {
    for (q++; q < end && *q >= '0' && *q <= '9'; q++, digits++) {
      if (decimals < 6)
        fraction = fraction * 10 + (*q - '0');
      else if (decimals == 6)
        roundup = *q >= '5';
      decimals++;
    }
  }
  if (q != end || digits == 0) plain = false;  // also after an overflow: q stopped early
  if (plain) {
    for (; decimals < 6; decimals++) fraction *= 10;
    Number::Real raw = whole * Number::ONE + fraction + (roundup ? 1 : 0);
    if (raw > Number::LIMIT) return false;
    value = Number(negative ? -raw : raw, true);
    return true;
  }
  bool ok = false;
  double d = Locale_Qt("en").toDouble(QString::fromUtf8(text.Str(), qsizetype(text.Length())), &ok);
  if (!ok) return false;
  Number n = Number::FromDouble(d * double(Number::ONE));
  if (!n.IsValid()) return false;
  value = n;
  return true;
}

bool Import::InterpretNatural2(const String& text, Natural& value) {
  Number n;
  if (!InterpretNumber2(text, n)) return false;
  Number::Real whole = n.Raw() / Number::ONE;
  if (whole < 0 || whole > Number::Real(0xFFFFFFFFu)) return false;
  value = Natural(whole);
  return true;
}
