// The rows of the built-in name tables, in the order they are compared.
#include "objects/loadtabs.h"

#include <cstring>

#include "platform/locales.h"
#include "type/bool.h"
#include "type/collate.h"
#include "type/strcase.h"
#include "type/strhtml.h"
#include "type/strjson.h"
#include "type/strqr.h"
#include "type/strsearch.h"
#include "type/strslice.h"
#include "type/strwords.h"
#include "util/alarm.h"
#include "util/crypting.h"

namespace {

// A native called through the function type of its signature.
template <auto F>
struct Native;
// Matches only plain function pointers and deduces their result and argument types. Get takes each
// argument as Loader_In of its decayed type and forwards it to F, so every native gets a form that
// the rows can store as a Loader_Function.
template <class R, class... A, R (*F)(A...)>
struct Native<F> {
  static R Get(Loader_In<std::decay_t<A>>... a) { return F(a...); }
};

template <class Function>
struct Row {
  const char* name;
  Function function;
};

// The first row with the name, else the default row.
template <class Function, size_t N>
Function Lookup(const Row<Function> (&rows)[N], size_t fallback, const char* name) {
  // Names are compared by exact, case-sensitive strcmp, and the first equal row wins. An unknown
  // name silently gets rows[fallback], which must be a valid index.
  for (const Row<Function>& row : rows)
    if (std::strcmp(row.name, name) == 0) return row.function;
  return rows[fallback].function;
}

// Wrappers for member calls, since Native accepts only plain function pointers.
String Represent(const Number& a) { return a.Represent(); }
Natural ToNatural(const Number& a) { return a.ToNatural(); }

}  // namespace

// Storage for the options; Loader_GetOption hands out references, so callers write to these fields
// directly.
Natural Loader_Options::defaultoption = 0;
Natural Loader_Options::hardlimit = 0;
Natural Loader_Options::softlimit = 0;

Natural& Loader_GetOption(const char* name) {
  if (std::strcmp(name, "Persistent::hardlimit") == 0) return Loader_Options::hardlimit;
  if (std::strcmp(name, "Persistent::softlimit") == 0) return Loader_Options::softlimit;
  // Any name other than the two persistent limits, misspellings included, shares this one field,
  // so a write through one unknown name is seen by all of them.
  return Loader_Options::defaultoption;
}

// Ignores both arguments and always returns "DUMMY".
String Loader_DummySSN(const String&, const Number&) { return String("DUMMY"); }

Loader_Function<Number, Number, Number> Loader_GetFunctionNNN(const char* name) {
  static const Row<Loader_Function<Number, Number, Number>> rows[] = {
      {"Number::Add", &Native<&Number::Add>::Get},     {"Number::Sub", &Native<&Number::Sub>::Get},
      {"Number::Div", &Native<&Number::Div>::Get},     {"Number::Mult", &Native<&Number::Mult>::Get},
      {"Number::Round", &Native<&Number::Round>::Get}, {"Number::Pow", &Native<&Number::Pow>::Get},
  };
  // Default row 0: an unknown name acts as Number::Add.
  return Lookup(rows, 0, name);
}

Loader_Function<Number, Number> Loader_GetFunctionNN(const char* name) {
  static const Row<Loader_Function<Number, Number>> rows[] = {
      {"Number::Neg", &Native<&Number::Neg>::Get},           {"Number::Floor", &Native<&Number::Floor>::Get},
      {"Number::Fraction", &Native<&Number::Fraction>::Get}, {"Number::Sqrt", &Native<&Number::Sqrt>::Get},
      {"Number::Log10", &Native<&Number::Log10>::Get},       {"Number::Ceil", &Native<&Number::Ceil>::Get},
  };
  // An unknown name gets Number::Neg.
  return Lookup(rows, 0, name);
}

Loader_Function<bool, bool, bool> Loader_GetFunctionBBB(const char* name) {
  static const Row<Loader_Function<bool, bool, bool>> rows[] = {
      {"Bool_Or", &Native<&Bool_Or>::Get},
      {"Bool_And", &Native<&Bool_And>::Get},
  };
  // An unknown name gets Bool_Or.
  return Lookup(rows, 0, name);
}

Loader_Function<Natural, Natural, Natural> Loader_GetFunctionUUU(const char* name) {
  static const Row<Loader_Function<Natural, Natural, Natural>> rows[] = {
      {"Natural_Add", &Native<&Natural_Add>::Get},
      {"Natural_Sub", &Native<&Natural_Sub>::Get},
      {"Natural_Div", &Native<&Natural_Div>::Get},
      {"Natural_Mod", &Native<&Natural_Mod>::Get},
      {"Natural_Multiply", &Native<&Natural_Multiply>::Get},
      {"Alarm::TimeFromMonth", &Native<&Alarm::TimeFromMonth>::Get},
      {"Alarm::TimeFromWeek", &Native<&Alarm::TimeFromWeek>::Get},
  };
  // Fallback index 1, so for example "Natural_Foo" gets Natural_Sub rather than the first row.
  return Lookup(rows, 1, name);
}

Loader_Function<Natural, Natural> Loader_GetFunctionUU(const char* name) {
  static const Row<Loader_Function<Natural, Natural>> rows[] = {
      {"Natural_Pred", &Native<&Natural_Pred>::Get},
      {"Natural_Succ", &Native<&Natural_Succ>::Get},
      {"Alarm::TimeToYear", &Native<&Alarm::TimeToYear>::Get},
      {"Alarm::TimeToMonth", &Native<&Alarm::TimeToMonth>::Get},
      {"Alarm::TimeToWeek", &Native<&Alarm::TimeToWeek>::Get},
  };
  // An unknown name gets Natural_Pred.
  return Lookup(rows, 0, name);
}

Loader_Function<String, String, String> Loader_GetFunctionSSS(const char* name) {
  static const Row<Loader_Function<String, String, String>> rows[] = {
      {"String::Capitalize", &Native<&String_Case::Capitalize>::Get},
      {"String::Decapitalize", &Native<&String_Case::Decapitalize>::Get},
      {"String::Collate", &Native<&String_Collate::Collate>::Get},
      {"String::Concat", &Native<&String_Slice::Concat>::Get},
      {"String::HtmlPrefixImages", &Native<&String_Html::HtmlPrefixImages>::Get},
      {"String::JsonMemberValue", &Native<&String_Json::JsonMemberValue>::Get},
      {"String::XmlPathContent", &Native<&String_Html::XmlPathContent>::Get},
  };
  // Fallback index 3 is String::Concat, so an unknown string-pair name concatenates.
  return Lookup(rows, 3, name);
}

Loader_Function<Natural, String, String> Loader_GetFunctionUSS(const char* name) {
  static const Row<Loader_Function<Natural, String, String>> rows[] = {
      {"String::Pos", &Native<&String_Search::Pos>::Get},
      {"String::BytePos", &Native<&String_Search::BytePos>::Get},
      {"String::RPos", &Native<&String_Search::RPos>::Get},
      {"String::FindOf", &Native<&String_Search::FindOf>::Get},
      {"String::FindNotOf", &Native<&String_Search::FindNotOf>::Get},
      {"String::RFindOf", &Native<&String_Search::RFindOf>::Get},
      {"String::RFindNotOf", &Native<&String_Search::RFindNotOf>::Get},
      {"String::CountPos", &Native<&String_Search::CountPos>::Get},
      {"Alarm::DayFromStr", &Native<&Alarm::DayFromStr>::Get},
      {"String::WordCount", &Native<&String_Words::WordCount>::Get},
  };
  // An unknown name gets String::Pos.
  return Lookup(rows, 0, name);
}

Loader_Function<Natural, String, Natural> Loader_GetFunctionUSU(const char* name) {
  static const Row<Loader_Function<Natural, String, Natural>> rows[] = {
      {"Alarm::StripDay", &Native<&Alarm::StripDay>::Get},
      {"Alarm::StripTime", &Native<&Alarm::StripTime>::Get},
      {"Alarm::TimeFromDay", &Native<&Alarm::TimeFromDay>::Get},
      {"String::Code", &Native<&String_Search::Code>::Get},
      {"String::LinePos", &Native<&String_Search::LinePos>::Get},
      {"String::HtmlImagePos", &Native<&String_Html::HtmlImagePos>::Get},
      {"String::SliceBytePos2", &Native<&String_Search::SliceBytePos2>::Get},
  };
  // An unknown name gets Alarm::StripDay.
  return Lookup(rows, 0, name);
}

Loader_Function<String, String, Natural> Loader_GetFunctionSSU(const char* name) {
  static const Row<Loader_Function<String, String, Natural>> rows[] = {
      {"String::At", &Native<&String_Slice::At>::Get},
      {"String::ByteRight", &Native<&String_Slice::ByteRight>::Get},
      {"String::Right", &Native<&String_Slice::Right>::Get},
      {"String::ByteLeft", &Native<&String_Slice::ByteLeft>::Get},
      {"String::Left", &Native<&String_Slice::Left>::Get},
      {"String::Repeat", &Native<&String_Slice::Repeat>::Get},
      {"Alarm::ShortDayStamp", &Native<&Alarm::ShortDayStamp>::Get},
      {"Alarm::DayStamp", &Native<&Alarm::DayStamp>::Get},
      {"Alarm::Timestamp", &Native<&Alarm::Timestamp>::Get},
      {"Alarm::ShortTimeStamp", &Native<&Alarm::ShortTimeStamp>::Get},
      {"Alarm::MonthStamp", &Native<&Alarm::MonthStamp>::Get},
      {"Alarm::ShortMonthStamp", &Native<&Alarm::ShortMonthStamp>::Get},
      {"String::HtmlImageAt", &Native<&String_Html::HtmlImageAt>::Get},
      {"String::HtmlTagAt", &Native<&String_Html::HtmlTagAt>::Get},
      {"String::HtmlContentAt", &Native<&String_Html::HtmlContentAt>::Get},
      {"String::WordAt", &Native<&String_Words::WordAt>::Get},
      {"String::QrCode", &Native<&String_Qr::QrCode>::Get},
      {"String::ByteSlice2", &Native<&String_Slice::ByteSlice2>::Get},
  };
  // An unknown name gets String::At.
  return Lookup(rows, 0, name);
}

Loader_Function<String, String> Loader_GetFunctionSS(const char* name) {
  static const Row<Loader_Function<String, String>> rows[] = {
      {"String::Trim", &Native<&String_Slice::Trim>::Get},
      {"Crypting::PasswordHash", &Native<&Crypting_PasswordHash>::Get},
      {"Locales_ListSeparator", &Native<&Locales_ListSeparator>::Get},
      {"String::HtmlToPlainText", &Native<&String_Html::HtmlToPlainText>::Get},
      {"String::ParseJsonString", &Native<&String_Json::ParseJsonString>::Get},
      {"String::RemoveAccents", &Native<&String_Case::RemoveAccents>::Get},
  };
  // An unknown name gets String::Trim.
  return Lookup(rows, 0, name);
}

Loader_Function<Natural, String> Loader_GetFunctionUS(const char* name) {
  static const Row<Loader_Function<Natural, String>> rows[] = {
      {"String::Length", &Native<&String_Search::Length>::Get},
      {"String::Size", &Native<&String_Search::Size>::Get},
      {"String::HtmlImageCount", &Native<&String_Html::HtmlImageCount>::Get},
      {"String::HtmlTagCount", &Native<&String_Html::HtmlTagCount>::Get},
  };
  // Fallback index 1 is String::Size, not Length.
  return Lookup(rows, 1, name);
}

Loader_Function<String, Number, String> Loader_GetFunctionSNS(const char* name) {
  static const Row<Loader_Function<String, Number, String>> rows[] = {
      {"Number::Represent2", &Native<&Number::Represent2>::Get},
      {"Number::Represent3", &Native<&Number::Represent3>::Get},
      {"Number::RepresentDecimal", &Native<&Number::RepresentDecimal>::Get},
  };
  // An unknown name gets Number::Represent2.
  return Lookup(rows, 0, name);
}

// From here on, each getter ignores the name and returns its one function for that signature.
Loader_Function<Number, String, String> Loader_GetFunctionNSS(const char*) {
  return &Native<&Number::Interpret>::Get;
}
Loader_Function<String, String, Number> Loader_GetFunctionSSN(const char*) { return &Loader_DummySSN; }
Loader_Function<bool, String, String> Loader_GetFunctionBSS(const char*) {
  return &Native<&String_Search::Contains>::Get;
}
Loader_Function<bool, Number, Number> Loader_GetFunctionBNN(const char*) {
  // The lambda captures nothing and gives true when a is less than b by Number::Less.
  return [](const Number& a, const Number& b) { return a.Less(b); };
}
Loader_Function<bool, bool> Loader_GetFunctionBB(const char*) { return &Native<&Bool_Not>::Get; }
Loader_Function<Number, Natural> Loader_GetFunctionNU(const char*) {
  return &Native<&Number::FromNatural>::Get;
}
// Uses the member wrappers defined above.
Loader_Function<String, Number> Loader_GetFunctionSN(const char*) { return &Represent; }
Loader_Function<Natural, Number> Loader_GetFunctionUN(const char*) { return &ToNatural; }
Loader_Function<String, Natural> Loader_GetFunctionSU(const char*) {
  return &Native<&String_Slice::Ascii>::Get;
}
// The four-argument slice and the five-argument position and words functions follow the same
// single-function pattern.
Loader_Function<String, String, Natural, Natural> Loader_GetFunctionSSUU(const char*) {
  return &Native<&String_Slice::ByteSlice>::Get;
}
Loader_Function<Natural, String, String, Natural, Natural> Loader_GetFunctionUSSUU(const char*) {
  return &Native<&String_Search::SliceBytePos>::Get;
}
Loader_Function<String, String, String, Natural, Natural> Loader_GetFunctionSSSUU(const char*) {
  return &Native<&String_Words::WordsAt>::Get;
}
