// The string function helpers: reading an operand that may be the
// null string, and making results.
#pragma once

#include <cstdint>
#include <vector>

#include "type/strings_.h"
#include "util/fastmem.h"

// The bytes of s; the null string reads as empty text (never a null pointer).
inline const char* String_Bytes(const String& s) { return s.Str() ? s.Str() : ""; }

// An allocated empty string (not the null string).
inline String String_Empty() { return String("", 0); }

// A new string of n bytes for its maker to fill in: the block is fresh and
// nobody else holds it yet. Null (and bytes null) above the length limit.
inline String String_New(uint32_t n, char*& bytes) {
  String s('\0', n);
  bytes = const_cast<char*>(s.Str());
  return s;
}

// Scratch space of one call, in the general pool.
template <class T>
using String_Scratch = std::vector<T, MakeAllocator<T, FastMemory<0>::Check<5>>>;
