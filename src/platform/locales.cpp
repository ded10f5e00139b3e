// Locales: language words to locale names, the process locale switch, the
// system locale name captured at start-up and the cached Qt locale.
#include "platform/locales.h"

#include <QLocale>
#include <clocale>
#include <cstring>
#include <string>

#include "util/fastmem.h"

namespace {

// The one table of locale names every word translates to.
const char* const kNames[] = {"ar_EG", "bg_BG", "cs_CZ", "da_DK", "de_DE", "el_GR", "en_US", "es_ES", "et_EE",
                              "fi_FI", "fr_FR", "he_IL", "hr_HR", "hu_HU", "is_IS", "it_IT", "ja_JP", "ko_KR",
                              "lt_LT", "lv_LV", "nl_NL", "no_NO", "pl_PL", "pt_PT", "ro_RO", "ru_RU", "sk_SK",
                              "sl_SI", "sr_YU", "sv_SE", "th_TH", "tr_TR", "uk_UA", "zh_CN"};

enum Name {
  AR,
  BG,
  CS,
  DA,
  DE,
  EL,
  EN,
  ES,
  ET,
  FI,
  FR,
  HE,
  HR,
  HU,
  IS,
  IT,
  JA,
  KO,
  LT,
  LV,
  NL,
  NO,
  PL,
  PT,
  RO,
  RU,
  SK,
  SL,
  SR,
  SV,
  TH,
  TR,
  UK,
  ZH
};

// Rule table of the first letter; c2, c3 and c5 are the second, third and
// fifth bytes (the terminating NUL where the word is shorter).
Name Choose(const char* w) {
  char c1 = w[0];
  char c2 = c1 ? w[1] : 0;
  char c3 = c2 ? w[2] : 0;
  char c4 = c3 ? w[3] : 0;
  char c5 = c4 ? w[4] : 0;
  switch (c1) {
    case 'a':
      return AR;
    case 'b':
      return BG;
    case 'c':
      return c2 == 'h' ? ZH : c2 == 'r' ? HR : CS;
    case 'd':
      return c2 == 'a' ? DA : c2 == 'u' ? NL : DE;
    case 'e':
      if (c2 == 'l') return EL;
      if (c2 == 't' || c3 == 't') return ET;
      if (c2 == 's') return ES;
      return EN;
    case 'f':
      return c2 == 'i' ? FI : FR;
    case 'g':
      return c2 == 'e' ? DE : EL;
    case 'h':
      return c2 == 'u' ? HU : c2 == 'r' ? HR : HE;
    case 'i':
      return c2 == 't' ? IT : IS;
    case 'j':
      return JA;
    case 'k':
      return KO;
    case 'l':
      return c2 == 'v' || c2 == 'a' ? LV : LT;
    case 'n':
      return c2 == 'l' ? NL : NO;
    case 'p':
      return c2 == 'l' || c3 == 'l' ? PL : PT;
    case 'r':
      return c2 == 'u' ? RU : RO;
    case 's':
      if (c2 == 'p') return ES;
      if (c2 == 'v' || c2 == 'w') return SV;
      if (c2 == 'r' || c2 == 'e') return SR;
      if (c2 == 'l') return c3 != 'o' || c5 == 'e' ? SL : SK;
      return SK;
    case 't':
      return c2 == 'h' ? TH : TR;
    case 'u':
      return UK;
    case 'z':
      return ZH;
    default:
      return EN;
  }
}

// The name last given to setlocale (one of the table's, or "" for the
// environment's); null at start.
const char* current = nullptr;

StdString& SystemName() {
  static StdString name;
  return name;
}

struct QtCache {
  const char* name = "";  // "" stands for the default Qt locale
  QLocale locale;
};

QtCache& Cached() {
  static QtCache cache;
  return cache;
}

// On Linux every string is UTF-8: the UTF-8 variant of a locale comes first so
// that wide-character conversions never run in an 8-bit code set.
void SwitchProcessLocale(const char* name) {
  if (*name) {
    std::string utf8 = std::string(name) + ".UTF-8";
    if (setlocale(LC_ALL, utf8.c_str())) return;
  }
  setlocale(LC_ALL, name);
}

}  // namespace

const char* Locales_Translate(const char* word) {
  if (!word) return "";
  return kNames[Choose(word)];
}

void Locales_Initialize() {
  const char* name = setlocale(LC_ALL, "");
  if (name) SystemName() = name;
  current = nullptr;
}

void Locales_Set(const char* word) {
  const char* name = Locales_Translate(word);
  if (current && strcmp(current, name) == 0) return;
  SwitchProcessLocale(name);
  current = name;
}

const char* Locales_Current() { return current; }

QLocale Locale_Qt(const char* word) {
  const char* name = Locales_Translate(word);
  QtCache& cache = Cached();
  if (strcmp(cache.name, name) != 0) {
    cache.locale = *name ? QLocale(QString::fromLatin1(name)) : QLocale();
    cache.name = name;
  }
  return cache.locale;
}

String Locales_Language(Natural) {
  const StdString& name = SystemName();
  return String(name.data(), (uint32_t)name.size());
}

String Locales_ListSeparator(String word) {
  return String(word.Length() > 0 && word.Str()[0] == 'c' ? ";" : ",");
}
