// Locales: the mapping from the program's language words to locale names,
// the process locale switch and the cached Qt locale.
#pragma once

#include "type/natural.h"
#include "type/strings_.h"

class QLocale;

// The locale name (language_COUNTRY) for a language word, chosen by its first
// letters; "en_US" by default; the empty string for a null word.
const char* Locales_Translate(const char* word);

// Takes the process locale from the environment once at start-up and keeps
// its name as the system locale name.
void Locales_Initialize();

// Makes the locale of the word the process locale (all categories) when its
// name differs from the one set last. A null word names the environment's.
void Locales_Set(const char* word);

// The locale name given to setlocale last; null before the first switch.
const char* Locales_Current();

// The Qt locale for the word's locale name; the last one is kept and rebuilt
// only when the name changes. A null word gives the default Qt locale.
QLocale Locale_Qt(const char* word);

// The system locale name taken at start-up (the operand is not used).
String Locales_Language(Natural unused);

// The list separator of a language word: ";" when it begins with c, else ",".
String Locales_ListSeparator(String word);
