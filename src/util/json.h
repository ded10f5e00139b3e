// The JSON reader: tokens, the decoding of string literals and the search
// for the first scalar under a member path. Errors are warnings that name the
// byte offset and a short excerpt of the text, and end the reading.
#pragma once

#include <cstdint>

enum Json_Kind {
  JSON_ERROR,  // a malformed token (already warned)
  JSON_END,    // the end of the text
  JSON_BEGINOBJECT,
  JSON_ENDOBJECT,
  JSON_BEGINARRAY,
  JSON_ENDARRAY,
  JSON_COMMA,
  JSON_COLON,
  JSON_STRING,
  JSON_NUMBER,
  JSON_KEYWORD,  // true, false or null
};

struct Json_Token {
  Json_Kind kind = JSON_END;
  uint32_t pos = 0;   // the token's text as written (a string with its quotes)
  uint32_t size = 0;
};

class Json_Reader {
 public:
  // Reads text (size bytes), which must outlive the reader.
  Json_Reader(const char* text, uint32_t size);

  // The next token after white space.
  Json_Token Next();
  // Warns message with the byte offset pos and at most 40 bytes around it.
  void Error(const char* message, uint32_t pos) const;

  // The first scalar (string, number, true, false or null) whose innermost
  // container has the member path (names joined by "|"; values inside arrays
  // have the array's path); false after a warning when there is none.
  bool MemberValue(const char* path, uint32_t pathsize, Json_Token& value);

  // Decodes a string literal (with its quotes, as a token gives it) into out,
  // which needs room for size bytes; returns the decoded length.
  static uint32_t DecodeString(const char* literal, uint32_t size, char* out);

 private:
  Json_Token Scan(Json_Kind kind, uint32_t end);
  Json_Token Fail(const char* message, uint32_t at);
  Json_Token ScanString();
  Json_Token ScanNumber();
  uint32_t Digits(uint32_t pos) const;

  const char* text;
  uint32_t size;
  uint32_t pos = 0;
};
