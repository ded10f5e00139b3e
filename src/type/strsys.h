// The system string functions, which convert between UTF-8 and the system's
// multibyte encoding (the locale of the environment).
#pragma once

#include "type/strings_.h"

class String_System {
 public:
  // The first 32,768 bytes of s from UTF-8 to the system encoding; null when
  // the result exceeds the length limit.
  static String Utf8ToSystemEncoding(String s);
  // The first 32,768 bytes of s from the system encoding to UTF-8.
  static String SystemToUtf8Encoding(String s);
};
