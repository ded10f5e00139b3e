// Conversions between UTF-8 strings and the system encoding through wide
// characters.
#include "type/strsys.h"

#include "type/strbuild.h"
#include "util/codepage.h"

namespace {

// Input longer than the limit is cut to its first MAXSTRINGLENGTH bytes.
uint32_t Head(const String& s) {
  return s.Length() < String::MAXSTRINGLENGTH ? s.Length() : String::MAXSTRINGLENGTH;
}

// A conversion can lengthen text, so an oversized result becomes the null string.
String FromStd(const StdString& text) {
  if (text.size() > String::MAXSTRINGLENGTH) return String();
  return String(text.data(), (uint32_t)text.size());
}

}  // namespace

String String_System::Utf8ToSystemEncoding(String s) {
  uint32_t size = Head(s);
  // The buffer holds one wide character per input byte plus one, since each decoded character uses
  // at least one byte.
  String_Scratch<wchar_t> wide(size + 1);
  wchar_t* end = CodePage_Utf8ToWideStr(String_Bytes(s), (int)size, wide.data());
  // The returned end pointer, minus the buffer start, gives the count of wide characters written.
  return FromStd(CodePage_WideToSystemStr(wide.data(), (int)(end - wide.data())));
}

String String_System::SystemToUtf8Encoding(String s) {
  uint32_t size = Head(s);
  String_Scratch<wchar_t> wide(size + 1);
  int count = CodePage_SystemToWideStr(String_Bytes(s), (int)size, wide.data());
  return FromStd(CodePage_WideStrToUtf8(wide.data(), count));
}
