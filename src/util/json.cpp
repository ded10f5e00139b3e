// Reading JSON text token by token, with an explicit stack of open containers
// (deep nesting cannot exhaust the call stack). Warnings never carry more than
// a short excerpt of the text: replies may hold secrets.
#include "util/json.h"

#include <cstring>
#include <string>
#include <vector>

#include "error/errors.h"
#include "util/codepage.h"

namespace {

constexpr uint32_t EXCERPT = 40;        // bytes of text a warning shows at most
constexpr uint32_t EXCERPT_BEFORE = 10;  // of them, before the offset

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(uint32_t pos, const char* text, uint32_t size) {
  return pos < size && text[pos] >= '0' && text[pos] <= '9';
}

// The value of four hexadecimal digits at p (p + 4 <= end), or -1.
int32_t Hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  int32_t value = 0;
  for (int i = 0; i < 4; i++) {
    // Any byte that is not a hex digit rejects all four. "00E9" builds up as 0, 0, 0x0E and then
    // 0xE9.
    int digit = CodePage_HexValue((unsigned char)p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// An open object or array, and the length of the path outside it.
struct Container {
  bool array;
  // The length of current when this container opened. Cutting current back to it on close drops
  // the container's member names from the path.
  uint32_t enclosing;
};

}  // namespace

// A null text is read as empty, so every bounds test against size holds.
Json_Reader::Json_Reader(const char* text, uint32_t size) : text(text), size(text ? size : 0) {}

void Json_Reader::Error(const char* message, uint32_t at) const {
  // Start the excerpt up to EXCERPT_BEFORE bytes before the offset and cut it at EXCERPT bytes or
  // the end of the text. For example, at = 25 gives start 15, and at = 5 gives start 0. Control
  // bytes become spaces so that the warning stays on one line.
  uint32_t start = at > EXCERPT_BEFORE ? at - EXCERPT_BEFORE : 0;
  if (start > size) start = size;
  uint32_t length = size - start < EXCERPT ? size - start : EXCERPT;
  char excerpt[EXCERPT + 1];
  for (uint32_t i = 0; i < length; i++) {
    unsigned char c = (unsigned char)text[start + i];
    excerpt[i] = c < 32 || c == 127 ? ' ' : (char)c;
  }
  excerpt[length] = 0;
  WriteWarning("%s at byte %u: \"%s\"", message, at, excerpt);
}

Json_Token Json_Reader::Scan(Json_Kind kind, uint32_t end) {
  // The token covers pos up to end, and the cursor moves past it.
  Json_Token token{kind, pos, end - pos};
  pos = end;
  return token;
}

Json_Token Json_Reader::Fail(const char* message, uint32_t at) {
  Error(message, at);
  // Moving the cursor to the end makes every later Next return JSON_END. The error token has size
  // 0.
  pos = size;
  return Json_Token{JSON_ERROR, at, 0};
}

uint32_t Json_Reader::Digits(uint32_t at) const {
  while (IsDigit(at, text, size)) at++;
  return at;
}

Json_Token Json_Reader::Next() {
  while (pos < size && IsSpace(text[pos])) pos++;
  // At the end the token is empty and sits at size, and repeated calls keep returning it.
  if (pos >= size) return Json_Token{JSON_END, size, 0};
  switch (text[pos]) {
    case '{': return Scan(JSON_BEGINOBJECT, pos + 1);
    case '}': return Scan(JSON_ENDOBJECT, pos + 1);
    case '[': return Scan(JSON_BEGINARRAY, pos + 1);
    case ']': return Scan(JSON_ENDARRAY, pos + 1);
    case ',': return Scan(JSON_COMMA, pos + 1);
    case ':': return Scan(JSON_COLON, pos + 1);
    case '"': return ScanString();
    default: break;
  }
  if (text[pos] == '-' || IsDigit(pos, text, size)) return ScanNumber();
  for (const char* keyword : {"true", "false", "null"}) {
    uint32_t length = (uint32_t)strlen(keyword);
    // A keyword is matched by its bytes alone. In "truex" the token is "true", and the next call
    // fails at "x".
    if (size - pos >= length && memcmp(text + pos, keyword, length) == 0) return Scan(JSON_KEYWORD, pos + length);
  }
  return Fail("error: unexpected keyword", pos);
}

Json_Token Json_Reader::ScanString() {
  uint32_t q = pos + 1;
  while (q < size) {
    unsigned char c = (unsigned char)text[q];
    if (c == '"') return Scan(JSON_STRING, q + 1);
    if (c < 32) return Fail("error: control character within string", q);
    if (c != '\\') {
      q++;
      continue;
    }
    // A backslash as the last byte of the text leaves the string unterminated.
    if (q + 1 >= size) break;
    char e = text[q + 1];
    if (e == 'u') {
      // Hex4 also rejects an escape cut short by the end of the text.
      if (Hex4(text + q + 2, text + size) < 0) return Fail("error: unicode escape non-hexadecimal", q);
      q += 6;
    } else if (strchr("\"\\/bfnrt", e) && e) {
      q += 2;
    } else {
      return Fail("error: unknown escape sequence", q);
    }
  }
  // The text ends inside the string.
  return Fail("error: unexpected keyword", pos);
}

Json_Token Json_Reader::ScanNumber() {
  uint32_t q = pos;
  if (text[q] == '-') q++;
  if (!IsDigit(q, text, size)) return Fail("error: digit expected after -", q);
  // A leading 0 takes no more digits. "012" scans as the number "0", and "12" follows as a
  // separate token.
  q = text[q] == '0' ? q + 1 : Digits(q);
  if (q < size && text[q] == '.') {
    q++;
    if (!IsDigit(q, text, size)) return Fail("error: digit expected after .", q);
    q = Digits(q);
  }
  if (q < size && (text[q] == 'e' || text[q] == 'E')) {
    q++;
    if (q < size && (text[q] == '+' || text[q] == '-')) q++;
    if (!IsDigit(q, text, size)) return Fail("error: digit expected in exponent", q);
    q = Digits(q);
  }
  return Scan(JSON_NUMBER, q);
}

uint32_t Json_Reader::DecodeString(const char* literal, uint32_t size, char* out) {
  char* start = out;
  // Anything that does not start with a quote decodes to 0 bytes. The caller sizes out to the
  // literal's size.
  if (size < 2 || literal[0] != '"') return 0;
  const char* p = literal + 1;
  // end stops before the closing quote, so that quote is never copied.
  const char* end = literal + size - 1;  // the closing quote
  while (p < end) {
    if (*p != '\\') {
      *out++ = *p++;
      continue;
    }
    // A backslash just before the closing quote ends the decoding.
    if (end - p < 2) break;
    char e = p[1];
    p += 2;
    switch (e) {
      case 'b': *out++ = 8; continue;
      case 'f': *out++ = 12; continue;
      case 'n': *out++ = 10; continue;
      case 'r': *out++ = 13; continue;
      case 't': *out++ = 9; continue;
      case 'u': break;
      default: *out++ = e; continue;
    }
    int32_t code = Hex4(p, end);
    if (code < 0) break;
    p += 4;
    // A surrogate pair stands for one character beyond the first plane.
    if (code >= 0xD800 && code <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      int32_t low = Hex4(p + 2, end);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
      }
    }
    out = CodePage_WideCharToUtf8Char((wchar_t)code, out);
  }
  return (uint32_t)(out - start);
}

bool Json_Reader::MemberValue(const char* path, uint32_t pathsize, Json_Token& value) {
  // The path of a value is made of the member names of its enclosing objects joined by '|', and
  // arrays add no name. Only scalars are compared. In {"a":{"b":1}} the path "a|b" finds 1, and in
  // {"a":[5]} the path "a" finds 5, the first element that matches.
  std::vector<Container> open;
  std::string current;  // the path of the innermost open container
  std::string name;
  // Reads a member name and its colon; the name replaces the innermost
  // object's member in the path.
  auto member = [&](const Json_Token& token) {
    if (token.kind == JSON_ERROR) return false;
    if (token.kind == JSON_END) {
      Error("error: unexpected eos, member name expected", token.pos);
      return false;
    }
    if (token.kind != JSON_STRING) {
      Error("error: string expected as member name", token.pos);
      return false;
    }
    name.resize(token.size);
    name.resize(DecodeString(text + token.pos, token.size, name.data()));
    // The name replaces the previous member's name at this level.
    current.resize(open.back().enclosing);
    if (!current.empty()) current += '|';
    current += name;
    Json_Token colon = Next();
    if (colon.kind == JSON_COLON) return true;
    if (colon.kind == JSON_END) Error("error: unexpected eos, ':' expected", colon.pos);
    else if (colon.kind != JSON_ERROR) Error("error: ':' expected", colon.pos);
    return false;
  };
  // True while a value must come next, false after a value, where a comma or a container end is
  // expected.
  bool expectvalue = true;
  Json_Token token = Next();
  for (;;) {
    if (token.kind == JSON_ERROR) return false;
    if (expectvalue) {
      switch (token.kind) {
        case JSON_BEGINOBJECT: {
          Json_Token first = Next();
          // An empty object is a finished value. No container is pushed and its path never
          // matches.
          if (first.kind == JSON_ENDOBJECT) {
            expectvalue = false;
            break;
          }
          if (first.kind == JSON_END) {
            Error("error: missing member name", first.pos);
            return false;
          }
          // The container is pushed before the member name is read, because member cuts the path
          // back to this container's enclosing length.
          open.push_back(Container{false, (uint32_t)current.size()});
          if (!member(first)) return false;
          break;
        }
        case JSON_BEGINARRAY: {
          Json_Token first = Next();
          if (first.kind == JSON_ENDARRAY) {
            expectvalue = false;
            break;
          }
          open.push_back(Container{true, (uint32_t)current.size()});
          // The token already read is handled as the first element on the next pass.
          token = first;
          continue;
        }
        case JSON_STRING:
        case JSON_NUMBER:
        case JSON_KEYWORD:
          // The path must match in full: "a" does not match "ab".
          if (current.size() == pathsize && (pathsize == 0 || memcmp(current.data(), path, pathsize) == 0)) {
            value = token;
            return true;
          }
          expectvalue = false;
          break;
        case JSON_END:
          Error("eos", token.pos);
          return false;
        default:
          Error("error: value expected", token.pos);
          return false;
      }
      token = Next();
      continue;
    }
    // After a value: the next element or member, or the end of a container.
    if (open.empty()) {
      // Outside every container a second token means the text holds more than one value. The end
      // means no scalar had the path.
      Error(token.kind == JSON_END ? "error: member path not found" : "error: unexpected token", token.pos);
      return false;
    }
    Container top = open.back();
    switch (token.kind) {
      case JSON_COMMA:
        expectvalue = true;
        // Inside an object a comma must be followed by a member name. After a comma inside an
        // array, a closing "]" fails as "value expected".
        if (!top.array && !member(Next())) return false;
        break;
      case JSON_ENDOBJECT:
      case JSON_ENDARRAY:
        // A closing bracket of the wrong kind for the innermost container fails the search.
        if (top.array != (token.kind == JSON_ENDARRAY)) {
          Error(top.array ? "error: unexpected eoo" : "error: unexpected eoa", token.pos);
          return false;
        }
        open.pop_back();
        // Closing a container restores the path that was outside it.
        current.resize(top.enclosing);
        break;
      case JSON_END:
        Error("error: unexpected eos, next member expected", token.pos);
        return false;
      default:
        Error("error: unexpected token", token.pos);
        return false;
    }
    token = Next();
  }
}
