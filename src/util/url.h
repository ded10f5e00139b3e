// The field quoting: percent-encoding of string fields in the import/export
// text format: which strings must be quoted, their quoted form, and the
// decoding of a quoted field.
#pragma once

#include <cstddef>

#include "type/strings_.h"
#include "util/fastmem.h"

// True when the bytes hold a control character, a blank, one of the four
// characters '"', '%', '+', ';', a tilde, or a byte from 0x7F up.
bool Url_NeedsEncoding(const char* bytes, size_t length);
bool Url_NeedsEncoding(const String& s);

// Appends the field text of the bytes to out: the bytes as they are when they
// need no encoding, else a double quote, the bytes with '"', '%', '+', ';' and
// every byte outside '!'..'~' written as '%' and two upper-case hexadecimal
// digits, and a closing double quote.
void Url_EncodeTo(const char* bytes, size_t length, StdString& out);

// The field text of a string. The result is long-lived text rather than a
// String, since an encoded string may be up to three times the string limit.
StdString Url_Encode(const String& s);

// Decodes the text between the quotes of a quoted field: '+' is a blank, "%%"
// a percent sign, '%' with two hexadecimal digits that byte, any other byte
// itself. False, with out left alone, for a '%' not followed by "%" or two
// hexadecimal digits, or for a decoded text longer than a string may be.
bool Url_Decode(const char* text, size_t length, String& out);
