// The export line writer, for one line of the import/export text format: an
// object name, the field delimiter "; ", an action letter, and fields in their
// text forms.
#pragma once

#include <cstdio>

#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/distinct.h"
#include "util/fastmem.h"

class Export : public Distinct {
 public:
  // What a line says happened; the letters are "I", "D", "C", "N" and "G".
  enum Action { INSERTED = 0, DELETED = 1, CHANGED = 2, NULLED = 3, GET = 4 };

  static constexpr const char* DELIMITER = "; ";

  explicit Export(FILE* file) : file(file) {}

  // The name as it is, then the delimiter.
  void PutName(const char* name, size_t length);
  void PutName(const StdString& name) { PutName(name.data(), name.size()); }
  void PutAction(Action action);
  void PutDelimiter() { line.append(DELIMITER, 2); }

  // Field texts: "Y" or "N"; a natural right-aligned in 10 characters; the
  // number's canonical text; a string as it is, or quoted and percent-encoded.
  void PutBool(bool value) { line.push_back(value ? 'Y' : 'N'); }
  void PutNatural(Natural value);
  void PutNumber(Number value);
  void PutString(const String& value);
  static StdString PrepareString(const String& value);

  const StdString& GetLine() const { return line; }
  // Writes the line and a line feed to the file and starts a new line. A
  // failed write ends the process.
  void PutEnd();

 private:
  FILE* file;
  StdString line;
};
