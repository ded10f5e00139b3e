// Fuzzes the import/export text format: lines read from a file (line ends,
// a cut-off last line), the field cursor, percent-decoding and the field
// text forms. Every field read is written again by the exporter and must
// read back as itself: strings through percent-encoding, numbers and
// naturals through their canonical texts, and the whole line through a
// second import.
#include <cstdio>

#include "fuzz_support.h"
#include "util/autounlo.h"
#include "util/export.h"
#include "util/import.h"
#include "util/url.h"

namespace {

std::string Text(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

void CheckField(const String& field) {
  // Percent-encoding: plain when nothing needs it, else quoted, and decoding
  // the quoted text gives the bytes back.
  StdString encoded = Url_Encode(field);
  if (!Url_NeedsEncoding(field)) {
    FUZZ_ASSERT(Text(field) == std::string(encoded.data(), encoded.size()));
  } else {
    FUZZ_ASSERT(encoded.size() >= 2 && encoded.front() == '"' && encoded.back() == '"');
    String back;
    FUZZ_ASSERT(Url_Decode(encoded.data() + 1, encoded.size() - 2, back));
    FUZZ_ASSERT(Text(back) == Text(field));
  }
  // Numbers and naturals read back from the text the exporter writes.
  Number number;
  if (Import::InterpretNumber2(field, number)) {
    FUZZ_ASSERT(number.IsValid());
    Export out(nullptr);
    out.PutNumber(number);
    Number back;
    StdString text = out.GetLine();
    FUZZ_ASSERT(Import::InterpretNumber2(String(text.data(), unsigned(text.size())), back));
    FUZZ_ASSERT(back.Raw() == number.Raw());
  }
  Natural natural = 0;
  if (Import::InterpretNatural2(field, natural)) {
    Export out(nullptr);
    out.PutNatural(natural);
    Natural back = 1;
    StdString text = out.GetLine();
    FUZZ_ASSERT(Import::InterpretNatural2(String(text.data(), unsigned(text.size())), back));
    FUZZ_ASSERT(back == natural);
  }
  bool b = false;
  if (Import::InterpretBool2(field, b)) FUZZ_ASSERT(field.Length() == 1);
}

struct ReadLine {
  bool named = false;
  std::string name;
  Export::Action action = Export::GET;
  std::vector<std::string> fields;
  bool failed = false;
};

ReadLine Fields(Import::Line& line) {
  ReadLine r;
  String name;
  if (!line.GetName2(name)) {
    FUZZ_ASSERT(line.ErrorOccurred() && line.LineEnd());
    return r;
  }
  r.named = true;
  r.name = Text(name);
  CheckField(name);
  r.action = line.GetAction2();
  while (!line.LineEnd()) {
    if (!line.GetDelimiter2()) {
      FUZZ_ASSERT(line.LineEnd());
      r.failed = true;
      break;
    }
    String field;
    if (!line.GetString2(field)) {
      r.failed = true;
      break;
    }
    CheckField(field);
    r.fields.push_back(Text(field));
  }
  r.failed = r.failed || line.ErrorOccurred();
  return r;
}

// The line written again by the exporter reads back the same.
void Rewrite(const ReadLine& r) {
  if (!r.named || r.failed) return;
  Export out(nullptr);
  out.PutString(String(r.name.data(), unsigned(r.name.size())));
  out.PutDelimiter();
  out.PutAction(r.action);
  for (const std::string& f : r.fields) {
    out.PutDelimiter();
    out.PutString(String(f.data(), unsigned(f.size())));
  }
  std::string text(out.GetLine().data(), out.GetLine().size());
  text += "\n";
  FILE* file = fmemopen(text.data(), text.size(), "r");
  FUZZ_ASSERT(file);
  Import again(file, ERROR_INTERNAL);
  FUZZ_ASSERT(!again.Empty());
  ReadLine back = Fields(again.GetLine());
  FUZZ_ASSERT(back.named && !back.failed);
  FUZZ_ASSERT(back.name == r.name && back.action == r.action && back.fields == r.fields);
  again.GetEnd(ERROR_INTERNAL);
  FUZZ_ASSERT(again.Empty());
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  AutoUnlocker<String> frame;
  // Decoding on its own: never past the text, never longer than a string.
  String decoded;
  if (Url_Decode(reinterpret_cast<const char*>(data), size, decoded))
    FUZZ_ASSERT(decoded.Length() <= size && decoded.Length() <= String::MAXSTRINGLENGTH);

  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* file = fmemopen(text.data(), text.size(), "r");
  if (!file) return 0;
  Import in(file, ERROR_INTERNAL);
  size_t lines = 0;
  while (!in.Empty()) {
    StdString copy = in.CopyLine();
    FUZZ_ASSERT(copy.find('\n') == StdString::npos);
    FUZZ_ASSERT(in.EolSize() == 1 || in.EolSize() == 2);
    Rewrite(Fields(in.GetLine()));
    in.GetEnd(ERROR_INTERNAL);
    lines++;
  }
  // A cut-off last line stays cut off until more bytes come.
  in.ClearEmpty(ERROR_INTERNAL);
  FUZZ_ASSERT(in.Empty());
  fclose(file);
  FUZZ_ASSERT(lines <= size);
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  AutoUnlocker<String> frame;
  Export out(nullptr);
  out.PutName("Customer", 8);
  out.PutAction(Export::INSERTED);
  out.PutDelimiter();
  out.PutNatural(4000000000u);
  out.PutDelimiter();
  out.PutNumber(Number(-12345678901234567LL, true));
  out.PutDelimiter();
  out.PutBool(true);
  out.PutDelimiter();
  out.PutString(String("plain"));
  out.PutDelimiter();
  out.PutString(String("needs; \"quoting\" 100% + \xc3\xa9\x01~"));
  std::string lines(out.GetLine().data(), out.GetLine().size());
  lines += "\n";
  Export second(nullptr);
  second.PutName("Order", 5);
  second.PutAction(Export::NULLED);
  second.PutDelimiter();
  second.PutNumber(Number(1500000, true));
  lines += std::string(second.GetLine().data(), second.GetLine().size()) + "\r\n";
  lines += "Cut; D; 12";  // a last line without its end
  Fuzz_Seed("lines", lines);
  Fuzz_Seed("numbers", std::string("N; C;  12.5 ; -0.0000005; 999999999999.999999; 1e3; 4294967295.9\n"));
}
