// The search string functions, with natural results: lengths, bytes, searching
// and positions (1-based, in the character model of the code pages; 0 = none).
#pragma once

#include "type/natural.h"
#include "type/strings_.h"

class String_Search {
 public:
  static Natural Length(String s);  // characters
  static Natural Size(String s);    // bytes
  // The value of byte p; 0 when p is 0 or beyond the length.
  static Natural Code(String s, Natural p);
  // Byte position of the first needle in text: 0 if none or text null, 1 for
  // an empty needle.
  static Natural BytePos(String needle, String text);
  // The same as a character position.
  static Natural Pos(String needle, String text);
  // Character position of the last needle in text; the character length of
  // text for an empty needle.
  static Natural RPos(String needle, String text);
  // Non-overlapping occurrences, searched left to right; 0 if either is empty.
  static Natural CountPos(String needle, String text);
  // Position of the first byte of text that is (not) one of the bytes of
  // chars up to its first NUL.
  static Natural FindOf(String text, String chars);
  static Natural FindNotOf(String text, String chars);
  // Position of the last character whose bytes do (not) occur inside chars.
  static Natural RFindOf(String text, String chars);
  static Natural RFindNotOf(String text, String chars);
  // Byte position of the n-th line feed.
  static Natural LinePos(String s, Natural n);
  // Position, counted from p, of the first needle within len bytes of text
  // from byte p.
  static Natural SliceBytePos(String needle, String text, Natural p, Natural len);
  // The same over one operand "needle NUL text" and a natural packing a
  // 0-based start (high 16 bits) and a length (low 16 bits).
  static Natural SliceBytePos2(String packed, Natural startlength);
  // pattern (up to its first NUL) occurs in text (up to its first NUL).
  static bool Contains(String text, String pattern);
};
