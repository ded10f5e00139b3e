// Case mapping through wide characters and accent removal through Unicode
// normalisation.
#include "type/strcase.h"

#include <QString>
#include <cwctype>

#include "platform/locales.h"
#include "type/strbuild.h"
#include "util/codepage.h"

namespace {

String Map(const String& s, const String& lang, wint_t (*map)(wint_t)) {
  if (s.IsEmpty()) return String_Empty();
  Locales_Set(lang.Str());
  String_Scratch<wchar_t> wide(s.Length());
  wchar_t* end = CodePage_Utf8ToWideStr(s.Str(), (int)s.Length(), wide.data());
  size_t count = (size_t)(end - wide.data());
  String_Scratch<char> bytes(count * 4 + 1);
  char* out = bytes.data();
  for (size_t i = 0; i < count; i++) out = CodePage_WideCharToUtf8Char((wchar_t)map((wint_t)wide[i]), out);
  // A result over the length limit is the null string.
  return String(bytes.data(), (uint32_t)(out - bytes.data()));
}

}  // namespace

String String_Case::Capitalize(String s, String lang) { return Map(s, lang, towupper); }

String String_Case::Decapitalize(String s, String lang) { return Map(s, lang, towlower); }

// An empty input, or one longer than the length limit, gives an allocated empty string rather than
// the null string. Decomposing to form D splits an accented letter into its base and combining
// marks, so dropping the non-spacing marks and recomposing to form C turns "é" (e plus U+0301)
// into "e".
String String_Case::RemoveAccents(String s) {
  if (s.IsEmpty() || s.Length() > String::MAXSTRINGLENGTH) return String_Empty();
  QString decomposed = s.Q().normalized(QString::NormalizationForm_D);
  QString stripped;
  stripped.reserve(decomposed.size());
  for (qsizetype i = 0; i < decomposed.size(); i++) {
    QChar c = decomposed[i];
    // Characters beyond the first plane come as surrogate pairs.
    if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
      char32_t code = QChar::surrogateToUcs4(c, decomposed[i + 1]);
      if (QChar::category(code) != QChar::Mark_NonSpacing) stripped.append(c).append(decomposed[i + 1]);
      i++;
    } else if (c.category() != QChar::Mark_NonSpacing) {
      stripped.append(c);
    }
  }
  return String(stripped.normalized(QString::NormalizationForm_C));
}
