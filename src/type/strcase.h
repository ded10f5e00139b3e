// The case string functions, which change characters: upper and lower case in
// the locale of a language word, and the removal of accents.
#pragma once

#include "type/strings_.h"

class String_Case {
 public:
  // Every character upper-cased (lower-cased) in the process locale set for
  // lang; invalid UTF-8 sequences are dropped.
  static String Capitalize(String s, String lang);
  static String Decapitalize(String s, String lang);
  // s without its non-spacing marks (decomposed, stripped, recomposed).
  static String RemoveAccents(String s);
};
