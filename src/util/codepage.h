// Code pages: the one place where UTF-8 bytes, characters, wide characters and
// the system's multibyte encoding are converted into each other.
#pragma once

#include <cwchar>

#include "util/fastmem.h"

// What decoding an invalid UTF-8 sequence gives (4,294,967,295).
constexpr wchar_t CODEPAGE_INVALID = static_cast<wchar_t>(0xFFFFFFFFu);

// Writes the UTF-8 bytes of a code point (at most 4) and returns the address
// after them; code points above 2,097,151 write nothing.
char* CodePage_WideCharToUtf8Char(wchar_t c, char* out);
void CodePage_WideCharToUtf8(wchar_t c, char*& out);
void CodePage_WideCharToUtf8(wchar_t c, StdString& out);

// Every character of a wide text encoded in turn (out needs 4 bytes a character).
void CodePage_WideStrToUtf8(const wchar_t* text, int length, char*& out);
StdString CodePage_WideStrToUtf8(const wchar_t* text, int length);

// The code point of the character at p, or CODEPAGE_INVALID; p moves past the
// bytes consumed and never beyond end.
wchar_t CodePage_Utf8ToWideChar(const char*& p, const char* end);

// Decodes every character into buffer (room for length characters), skipping
// invalid ones; returns the end of what was written.
wchar_t* CodePage_Utf8ToWideStr(const char* bytes, int length, wchar_t* buffer);

// The value of a hexadecimal digit (either case), or -1 for any other byte.
inline int CodePage_HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number of characters of the language's character model: a lead byte from
// C0 to DF starts a 2-byte character, E0 to EF a 3-byte one, every other byte is
// one character (so a 4-byte sequence counts as 4).
int CodePage_Utf8Length(const char* bytes, int length);

// The bytes taken by the first n characters of the same model, at most limit;
// 0 when n or limit is 0.
int CodePage_ByteLength(const char* bytes, int n, int limit);

// Decodes bytes of the system encoding into buffer (room for length
// characters); returns the number of wide characters, 0 on failure (warned).
int CodePage_SystemToWideStr(const char* bytes, int length, wchar_t* buffer);

// Encodes a wide text in the system encoding; characters without a form there
// are skipped (warned); any other failure gives the empty text (warned).
StdString CodePage_WideToSystemStr(const wchar_t* text, int length);
