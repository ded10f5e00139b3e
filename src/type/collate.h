// The string collation key, the locale-aware sort key of a string: comparing
// two keys bytewise orders the strings as the language of a word collates them.
#pragma once

#include "type/strings_.h"

class String_Collate {
 public:
  // The binary collation key of s (ending with its zero byte) for the locale
  // of the language word lang; a null lang keeps the locale of the call
  // before. An allocated empty string for an empty s or one over the length
  // limit; null on a collation failure.
  static String Collate(String s, String lang);
  // Closes the collators kept from call to call.
  static void Shutdown();
};
