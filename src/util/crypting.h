// The message cipher's module. For now: the password hash the program asks
// for by name.
#pragma once

#include "type/strings_.h"

// The 20 raw bytes of the SHA-1 digest of s; the empty text when s is
// longer than a string may be. The text is never logged.
String Crypting_PasswordHash(String s);
