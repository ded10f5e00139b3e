// The import reader, of the import/export text format: lines read from a stream
// that may still be growing, and the field cursor over the current line with
// the readers of the field text forms. Nothing in a line ends the process: a
// line that cannot be read is marked failed and left to the caller.
#pragma once

#include <cstddef>
#include <cstdio>

#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/distinct.h"
#include "util/export.h"
#include "util/fastmem.h"

class Import : public Distinct {
 public:
  typedef Export::Action Action;

  // The cursor over the fields of the current line.
  class Line {
   public:
    // The cursor is at or past the end of the text.
    bool LineEnd() const { return position >= size; }
    // Reads the field at the cursor: a quoted field decoded, any other up to
    // the next ';' as it stands; at the end of the line the empty string.
    // False only for a field that cannot be read as a string.
    bool GetString2(String& out);
    // Consumes "; ". Anything else marks the line failed, moves the cursor to
    // the end and gives false.
    bool GetDelimiter2();
    // The object name and its delimiter; false, with the line marked failed,
    // when either cannot be read.
    bool GetName2(String& name);
    // The action letter; any other text marks the line failed and gives GET.
    Action GetAction2();
    // Moves the cursor to the end of the line.
    void Skip() { position = size; }

    bool ErrorOccurred() const { return erroroccurred; }
    void SetError() { erroroccurred = true; }
    void ClearError() { erroroccurred = false; }

   private:
    friend class Import;
    void Reset(const char* text, size_t length);

    const char* text = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool erroroccurred = false;
  };

  // Reads the first line of the stream; reason is the report code of misuse.
  Import(FILE* file, int reason);

  // No complete line is available.
  bool Empty() const { return empty; }
  // Tries again to complete a line after the stream ended; the part read
  // before stays. Only allowed while no complete line is available.
  void ClearEmpty(int reason);
  // Leaves the current line, whatever is left of it, and reads the next one.
  // Only allowed while a line is available.
  void GetEnd(int reason);
  // The text of the current line without its line end.
  StdString CopyLine() const { return StdString(buffer.data(), length); }
  Line& GetLine() { return line; }
  // The length of the line end removed from the current line (1 or 2).
  int EolSize() const { return eol_size; }

  // Field text forms. Bool: exactly "Y" or "N". Natural: a number whose whole
  // part lies in 0 to 4294967295, the fraction dropped. Number: a decimal
  // number in the English form, blanks around it ignored, within range.
  static bool InterpretBool2(const String& text, bool& value);
  static bool InterpretNatural2(const String& text, Natural& value);
  static bool InterpretNumber2(const String& text, Number& value);
  static String InterpretString(const String& text) { return text; }

 private:
  void ReadLine();

  FILE* file;
  StdString buffer;
  size_t length = 0;
  bool empty = true;
  int eol_size = 1;
  Line line;
};
