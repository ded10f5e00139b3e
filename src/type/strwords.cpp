// Word scanning for the string functions.
#include "type/strwords.h"

#include <cstring>

#include "type/strbuild.h"

namespace {

// pos persists between calls, so each Next continues where the last one stopped. Copying a scanner
// also copies its position.
class WordScanner {
 public:
  // Delimiters are the bytes of d (dsize bytes); with symbols, the bytes of y.
  WordScanner(const char* text, uint32_t size, const char* d, uint32_t dsize, const char* y, uint32_t ysize)
      : text((const unsigned char*)text), size(size), symbols(y != nullptr) {
    // The tables are indexed by unsigned byte. A byte in both sets is skipped as a delimiter
    // before any symbol test.
    for (uint32_t i = 0; i < dsize; i++) delimiter[(unsigned char)d[i]] = true;
    for (uint32_t i = 0; i < ysize; i++) symbol[(unsigned char)y[i]] = true;
  }

  // The next word's span; false at the end of the text.
  bool Next(uint32_t& start, uint32_t& end) {
    while (pos < size && delimiter[text[pos]]) pos++;
    if (pos >= size) return false;
    start = pos;
    // A word that begins with a symbol byte runs over symbol bytes only, and any other word stops
    // at a delimiter or a symbol. With delimiter " " and symbol ",", "a,,b c" yields "a", ",,",
    // "b" and "c".
    if (symbols && symbol[text[pos]]) {
      while (pos < size && symbol[text[pos]]) pos++;
    } else {
      while (pos < size && !delimiter[text[pos]] && !(symbols && symbol[text[pos]])) pos++;
    }
    end = pos;
    return true;
  }

 private:
  const unsigned char* text;
  uint32_t size;
  uint32_t pos = 0;
  bool symbols;
  bool delimiter[256] = {};
  bool symbol[256] = {};
};

// A scanner over text with the delimiter operand "d" or "d NUL y".
WordScanner Scanner(const String& text, const String& delimiters) {
  const char* d = String_Bytes(delimiters);
  const char* nul = (const char*)memchr(d, 0, delimiters.Length());
  uint32_t dsize = nul ? (uint32_t)(nul - d) : delimiters.Length();
  const char* y = nul ? nul + 1 : nullptr;
  uint32_t ysize = nul ? delimiters.Length() - dsize - 1 : 0;
  return WordScanner(String_Bytes(text), text.Length(), d, dsize, y, ysize);
}

}  // namespace

Natural String_Words::WordCount(String text, String delimiters) {
  if (text.IsNull() || delimiters.IsNull()) return 0;
  WordScanner words = Scanner(text, delimiters);
  Natural count = 0;
  uint32_t start, end;
  while (words.Next(start, end)) count++;
  return count;
}

// Text and delimiters share one operand here: the text before the first NUL, the delimiters after
// it, and no symbol set.
String String_Words::WordAt(String packed, Natural n) {
  if (n == 0 || packed.IsNull()) return String();
  const char* bytes = packed.Str();
  const char* nul = (const char*)memchr(bytes, 0, packed.Length());
  if (!nul) return String();
  uint32_t size = (uint32_t)(nul - bytes);
  WordScanner words(bytes, size, nul + 1, packed.Length() - size - 1, nullptr, 0);
  uint32_t start, end;
  while (words.Next(start, end))
    if (--n == 0) return String(bytes + start, end - start);
  return String_Empty();
}

String String_Words::WordsAt(String text, String delimiters, Natural p, Natural n) {
  if (text.IsNull() || delimiters.IsNull() || p == 0 || n == 0) return String();
  const char* bytes = text.Str();
  uint32_t start, end;
  WordScanner skip = Scanner(text, delimiters);
  // The first p - 1 words are skipped, and if the text runs out first the result is an allocated
  // empty string.
  for (Natural i = 1; i < p; i++)
    if (!skip.Next(start, end)) return String_Empty();
  // First pass: the size of the joined words, and whether the text already
  // holds them joined by single spaces.
  WordScanner take = skip;
  uint32_t first = 0, last = 0, total = 0;
  Natural count = 0;
  bool joined = true;
  while (count < n && take.Next(start, end)) {
    if (count == 0) first = start;
    else if (start - last != 1 || bytes[last] != ' ') joined = false;
    total += (end - start) + (count > 0 ? 1 : 0);
    last = end;
    count++;
  }
  if (count == 0) return String_Empty();
  if (joined) return String(bytes + first, last - first);
  // total is the words' bytes plus one space between each pair, and it is checked against the
  // limit before the allocation.
  if (total > String::MAXSTRINGLENGTH) return String();
  char* out;
  String result = String_New(total, out);
  for (Natural i = 0; i < count && skip.Next(start, end); i++) {
    if (i > 0) *out++ = ' ';
    memcpy(out, bytes + start, end - start);
    out += end - start;
  }
  return result;
}
