// The JSON string functions, over JSON text: decoding a string literal and
// taking the first scalar under a member path.
#pragma once

#include "type/strings_.h"

class String_Json {
 public:
  // The decoded text of a JSON string literal; an allocated empty string when
  // the literal is empty or invalid.
  static String ParseJsonString(String literal);
  // The JSON text, as written, of the first scalar whose member path (names
  // joined by "|") is path; null when there is none.
  static String JsonMemberValue(String json, String path);
};
