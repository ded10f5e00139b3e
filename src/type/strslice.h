// The slicing string functions, which cut, join and repeat strings. A result
// over the length limit is the null string; positions are 1-based.
#pragma once

#include "type/natural.h"
#include "type/strings_.h"

class String_Slice {
 public:
  // a followed by b; an allocated empty string when both are empty.
  static String Concat(String a, String b);
  // s without leading and trailing spaces and no-break spaces (C2 A0).
  static String Trim(String s);
  // The first or last n bytes or characters; s itself when n covers it.
  static String ByteLeft(String s, Natural n);
  static String Left(String s, Natural n);
  static String ByteRight(String s, Natural n);
  static String Right(String s, Natural n);
  // At most len bytes from byte p.
  static String ByteSlice(String s, Natural p, Natural len);
  // At most length bytes from a 0-based start, packed in one natural (start
  // in the high 16 bits, length in the low 16 bits).
  static String ByteSlice2(String s, Natural startlength);
  // The p-th character; null when p is 0 or beyond.
  static String At(String s, Natural p);
  // The one-byte string of byte n (1 to 255); null otherwise.
  static String Ascii(Natural n);
  // s repeated n times.
  static String Repeat(String s, Natural n);
};
