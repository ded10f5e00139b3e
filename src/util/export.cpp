// The writer of one line of the import/export text format.
#include "util/export.h"

#include "error/errors.h"
#include "util/url.h"

namespace {
// This string is indexed by Action: INSERTED (0) gives 'I' and GET (4) gives 'G'.
const char kLetters[] = "IDCNG";
}

void Export::PutName(const char* name, size_t length) {
  line.append(name, length);
  PutDelimiter();
}

void Export::PutAction(Action action) { line.push_back(kLetters[action]); }

void Export::PutNatural(Natural value) {
  char text[16];
  // The "%10u" format pads on the left, so 42 is written as eight spaces followed by "42".
  int n = snprintf(text, sizeof text, "%10u", value);
  line.append(text, size_t(n));
}

void Export::PutNumber(Number value) {
  char text[Number::REPRESENTSIZE];
  line.append(text, size_t(value.RepresentTo(text)));
}

void Export::PutString(const String& value) { Url_EncodeTo(value.Str(), value.Length(), line); }

StdString Export::PrepareString(const String& value) { return Url_Encode(value); }

void Export::PutEnd() {
  line.push_back('\n');
  bool written = fwrite(line.data(), 1, line.size(), file) == line.size();
  // The line is cleared before the write is checked, so a new line starts empty.
  line.clear();
  if (!written) AssertFail(ERROR_SYSTEMCALL, "util/export", 52);
}
