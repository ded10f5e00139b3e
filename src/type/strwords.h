// The word string functions, over words: runs of bytes between delimiter bytes,
// where an optional symbol set makes each run of symbols a word of its own.
#pragma once

#include "type/natural.h"
#include "type/strings_.h"

class String_Words {
 public:
  // The number of words of text; delimiters holds the delimiter bytes,
  // optionally followed by a NUL and the symbol bytes. 0 if either is null.
  static Natural WordCount(String text, String delimiters);
  // The n-th word of "text NUL delimiters"; null when n is 0 or there is no
  // NUL, an allocated empty string when there are fewer words.
  static String WordAt(String packed, Natural n);
  // n words from the p-th on, joined by single spaces (the text itself where
  // they are already so joined).
  static String WordsAt(String text, String delimiters, Natural p, Natural n);
};
