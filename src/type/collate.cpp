// Collation keys through ICU. Each locale's collator is opened once, on its
// first use, and kept until shut-down.
#include "type/collate.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstring>

#include "platform/locales.h"
#include "type/strbuild.h"

namespace {

constexpr int32_t KEY_ROOM = String::MAXSTRINGLENGTH;
constexpr UChar32 SUBSTITUTE = 0xFFFD;
constexpr int MAX_COLLATORS = 64;

struct Kept {
  const char* name;  // a locale name of the language-word table ("" for the root)
  UCollator* collator;
};

Kept kept[MAX_COLLATORS];
int keptcount = 0;
UCollator* current = nullptr;

// The kept collator of a locale name, opened on first use; null when ICU
// cannot open it.
UCollator* CollatorFor(const char* name) {
  for (int i = 0; i < keptcount; i++)
    if (strcmp(kept[i].name, name) == 0) return kept[i].collator;
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(name, &status);
  if (U_FAILURE(status)) {
    if (collator) ucol_close(collator);
    return nullptr;
  }
  if (keptcount < MAX_COLLATORS) kept[keptcount++] = Kept{name, collator};
  return collator;
}

}  // namespace

String String_Collate::Collate(String s, String lang) {
  if (s.IsEmpty() || s.Length() > String::MAXSTRINGLENGTH) return String_Empty();
  const char* name = Locales_Translate(lang.Str());
  if (*name || !current) current = CollatorFor(name);
  if (!current) return String();
  static UChar text[String::MAXSTRINGLENGTH];
  static uint8_t key[KEY_ROOM];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(text, String::MAXSTRINGLENGTH, &length, s.Str(), (int32_t)s.Length(), SUBSTITUTE,
                       nullptr, &status);
  if (U_FAILURE(status) || length > (int32_t)String::MAXSTRINGLENGTH) return String();
  int32_t size = ucol_getSortKey(current, text, length, key, KEY_ROOM);
  if (size <= 0 || size > KEY_ROOM) return String();
  return String((const char*)key, (uint32_t)size);
}

void String_Collate::Shutdown() {
  for (int i = 0; i < keptcount; i++) ucol_close(kept[i].collator);
  keptcount = 0;
  current = nullptr;
}
