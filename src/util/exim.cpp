// Typed export fields and field lists; the exportable objects with their
// registries, the export files and the import loop.
#include "util/exim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "util/autounlo.h"

namespace {
const char* const TAG = "util/exim";
}

// The copy takes its own reference on the string, which balances the Unlock in the destructor.
Exim_BasicValue::Exim_BasicValue(const Exim_BasicValue& other)
    : type(other.type),
      boolvalue(other.boolvalue),
      naturalvalue(other.naturalvalue),
      stringvalue(other.stringvalue),
      numbervalue(other.numbervalue) {
  stringvalue.Lock();
}

Exim_BasicValue& Exim_BasicValue::operator=(const Exim_BasicValue& other) {
  if (this == &other) return *this;
  // The incoming string is locked before the old one is unlocked, so a string held by both values
  // is not released in between.
  other.stringvalue.Lock();
  stringvalue.Unlock();
  type = other.type;
  boolvalue = other.boolvalue;
  naturalvalue = other.naturalvalue;
  stringvalue = other.stringvalue;
  numbervalue = other.numbervalue;
  return *this;
}

bool Exim_BasicValue::GetBool() const {
  // Reading a member of the wrong type is fatal through AssertFail with ERROR_EXIMTYPE.
  if (type != EXIM_BOOL) AssertFail(ERROR_EXIMTYPE, TAG, 41);
  return boolvalue;
}

Natural Exim_BasicValue::GetNatural() const {
  if (type != EXIM_NATURAL) AssertFail(ERROR_EXIMTYPE, TAG, 46);
  return naturalvalue;
}

String Exim_BasicValue::GetString() const {
  if (type != EXIM_STRING) AssertFail(ERROR_EXIMTYPE, TAG, 51);
  return stringvalue;
}

Number Exim_BasicValue::GetNumber() const {
  if (type != EXIM_NUMBER) AssertFail(ERROR_EXIMTYPE, TAG, 56);
  return numbervalue;
}

void Exim_BasicValue::Put(Export& line) const {
  // Each field starts with the delimiter. After PutName and PutAction, a line with one string
  // field reads "name; C; text".
  line.PutDelimiter();
  switch (type) {
    case EXIM_BOOL:
      line.PutBool(boolvalue);
      break;
    case EXIM_NATURAL:
      line.PutNatural(naturalvalue);
      break;
    case EXIM_STRING:
      line.PutString(stringvalue);
      break;
    case EXIM_NUMBER:
      line.PutNumber(numbervalue);
      break;
  }
}

StdString Exim_BasicValue::ToString() const {
  switch (type) {
    case EXIM_BOOL:
      return boolvalue ? "Y" : "N";
    case EXIM_NATURAL: {
      char text[16];
      // This is plain "%u" with no padding, unlike the 10-character export form that PutNatural
      // writes.
      int n = snprintf(text, sizeof text, "%u", naturalvalue);
      return StdString(text, size_t(n));
    }
    case EXIM_STRING:
      return Export::PrepareString(stringvalue);
    case EXIM_NUMBER: {
      char text[Number::REPRESENTBUFFER];
      return StdString(text, size_t(numbervalue.RepresentTo(text)));
    }
  }
  // This is reached only by a type outside the four listed cases, and gives the empty text.
  return StdString();
}

Exim_BasicValue Exim_Value::Get() {
  // Get advances first instead of erasing the front. When the last field is taken the vector is
  // cleared and first goes back to 0: after three Gets on three fields, both are zero.
  Exim_BasicValue field = value[first++];
  if (first == value.size()) {
    value.clear();
    first = 0;
  }
  return field;
}

StdString Exim_Value::ToString() const {
  StdString text;
  // Only the fields not yet taken by Get are joined.
  for (size_t i = first; i < value.size(); i++) {
    if (i > first) text += "; ";
    text += value[i].ToString();
  }
  return text;
}

// ---------------------------------------------------------------------------
// Exportable objects

namespace {

// The failed-line log is created readable and writable by its owner only.
constexpr mode_t RESTORELOG_MODE = 0600;

// A name containing "__" makes the object never exportable.
bool HasDoubleUnderscore(std::string_view name) { return name.find("__") != std::string_view::npos; }

void WriteTo(FILE* file, const StdString& text, int line) {
  // A short write, a failed line feed or a stream error ends the process.
  if (fwrite(text.data(), 1, text.size(), file) != text.size() || fputc('\n', file) == EOF || ferror(file))
    AssertFail(ERROR_SYSTEMCALL, TAG, line);
}

}  // namespace

Exim::Set& Exim::all() {
  // The set is created on first use and never deleted, so a constructor or destructor run during
  // static setup or teardown still finds it.
  static Set* set = new Set();
  return *set;
}

Exim::Exim(std::string_view name) : Namable<Exim>(this, name), exportable(!HasDoubleUnderscore(name)) {
  all().insert(this);
}

Exim::~Exim() { all().erase(this); }

void Exim::ImportValue(Import::Line& line) { FailLine(line); }
void Exim::ImportNull(Import::Line& line) { FailLine(line); }
void Exim::ImportInsert(Import::Line& line) { FailLine(line); }
void Exim::ImportDelete(Import::Line& line) { FailLine(line); }
void Exim::ImportGet(Import::Line& line) { FailLine(line); }

// An operation the object does not handle: nothing applied, the line failed.
void Exim::FailLine(Import::Line& line) {
  line.SetError();
  line.Skip();
}

void Exim::StartExportTo(FILE* file) {
  if (exportcount == MAXEXPORTFILES) AssertFail(ERROR_INTERNAL, TAG, 160);
  exportfiles[exportcount++] = file;
}

void Exim::StopExportTo(FILE* file) {
  if (exportcount == 0) AssertFail(ERROR_INTERNAL, TAG, 165);
  int at = 0;
  while (at < exportcount && exportfiles[at] != file) at++;
  // A file that is not in the list is ignored. Only an empty list is fatal.
  if (at == exportcount) return;  // not an export file: nothing to remove
  // The later entries shift down to keep their order, so exportfiles[0] stays the primary file
  // unless that file itself is removed.
  for (int i = at + 1; i < exportcount; i++) exportfiles[i - 1] = exportfiles[i];
  exportfiles[--exportcount] = nullptr;
}

// The line to every copy first, in list order, then to the primary file.
void Exim::WriteBoundary() {
  // With no files open nothing is written, but Dirty and ExportCommit still change the flag.
  if (exportcount == 0) return;
  // The boundary line is just "; ". The copies get the text before PutEnd writes it to the primary
  // file and clears it.
  Export line(exportfiles[0]);
  line.PutDelimiter();
  for (int i = 1; i < exportcount; i++) WriteTo(exportfiles[i], line.GetLine(), 180);
  line.PutEnd();
}

void Exim::Dirty() {
  // Only the first export after a commit writes an opening boundary.
  if (dirty) return;
  dirty = true;
  WriteBoundary();
}

void Exim::ExportCommit() {
  if (!dirty) return;
  dirty = false;
  WriteBoundary();
}

void Exim::WriteLine(Export::Action action, Exim_Value* first, Exim_Value* second) {
  // It is fatal to write when the name holds "__" or no file is open.
  if (!Exporting()) AssertFail(ERROR_INTERNAL, TAG, 200);
  // A transaction is opened first, so the line always falls inside one.
  Dirty();
  Export line(exportfiles[0]);
  line.PutName(GetName());
  line.PutAction(action);
  for (Exim_Value* list : {first, second}) {
    if (!list) continue;
    while (!list->Empty()) list->Get().Put(line);
  }
  // The copies must be written before PutEnd, because PutEnd clears the line.
  for (int i = 1; i < exportcount; i++) WriteTo(exportfiles[i], line.GetLine(), 210);
  line.PutEnd();
}

void Exim::ExportValue(Exim_Value& record, Exim_Value& value) { WriteLine(Export::CHANGED, &record, &value); }
void Exim::ExportInsert(Exim_Value& element, Exim_Value& group) {
  WriteLine(Export::INSERTED, &element, &group);
}
void Exim::ExportDelete(Exim_Value& element, Exim_Value& group) {
  WriteLine(Export::DELETED, &element, &group);
}
void Exim::ExportNull(Exim_Value& record) { WriteLine(Export::NULLED, &record, nullptr); }

// The passes walk a copy: an object may come or go while they run.
void Exim::FullExport() {
  // Each object is checked against the live set, so objects destroyed during a pass are skipped.
  // CleanAll runs only after every free object has exported.
  Set objects = all();
  for (Exim* e : objects)
    if (all().count(e) && e->IsFree()) e->ExportAll();
  for (Exim* e : objects)
    if (all().count(e)) e->CleanAll();
}

void Exim::FullDelete() {
  Set objects = all();
  for (Exim* e : objects)
    if (all().count(e)) e->DeleteAll();
  for (Exim* e : objects)
    if (all().count(e)) e->CleanAll();
}

void Exim::FullFlush() {
  Set objects = all();
  for (Exim* e : objects)
    if (all().count(e)) e->Flush();
}

namespace {

// Appends a line that could not be applied to "restore.log".
void LogFailedLine(const StdString& text) {
  int fd = -1;
  // The log is opened and closed for each failed line and appended to.
  if (!Files_Open(fd, EXIM_RESTORELOG, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, RESTORELOG_MODE))
    AssertFail(ERROR_SYSTEMCALL, TAG, 250);
  StdString line = text;
  line.push_back('\n');
  bool written = Files_Write(fd, line.data(), line.size()) == (ssize_t)line.size();
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, TAG, 255);
  if (!written) AssertFail(ERROR_SYSTEMCALL, TAG, 256);
}

// One line: the name, the action, the object's operation. A boundary line
// is left current; anything else is read to its end and counts as read.
bool ImportLine(Import& reader, bool reportunknown) {
  AutoUnlocker<String> frame;
  Import::Line& line = reader.GetLine();
  // The line is copied before parsing, so the log receives the line exactly as it was read.
  StdString raw = reader.CopyLine();
  String name;
  line.GetName2(name);
  if (name.Length() == 0) {
    // Only the delimiter alone is a boundary; an empty line, or text after
    // the delimiter, is a line that failed.
    if (raw.size() == 2 && raw[0] == ';' && raw[1] == ' ') return false;
    line.SetError();
    line.Skip();
  } else {
    Export::Action action = line.GetAction2();
    Exim* object =
        line.ErrorOccurred() ? nullptr : Exim::ConvertName2(std::string_view(name.Str(), name.Length()));
    if (object) {
      switch (action) {
        case Export::CHANGED:
          object->ImportValue(line);
          break;
        case Export::NULLED:
          object->ImportNull(line);
          break;
        case Export::INSERTED:
          object->ImportInsert(line);
          break;
        case Export::DELETED:
          object->ImportDelete(line);
          break;
        case Export::GET:
          object->ImportGet(line);
          break;
      }
    } else if (reportunknown || line.ErrorOccurred()) {
      line.SetError();
      line.Skip();
    } else {
      line.Skip();
    }
  }
  // Any text the operation left unread makes the line fail.
  if (!line.LineEnd()) {
    line.SetError();
    line.Skip();
  }
  bool failed = line.ErrorOccurred();
  // The error is read before GetEnd moves past the line.
  reader.GetEnd(ERROR_EXIMTYPE);
  if (failed) LogFailedLine(raw);
  return true;
}

// ImportPart counting the lines it read.
int ImportLines(Import& reader, bool reportunknown, uint32_t limit, uint32_t& count) {
  uint32_t read = 0;
  for (;;) {
    if (reader.Empty()) return Exim::IMPORT_END;
    if (!ImportLine(reader, reportunknown)) return Exim::IMPORT_BOUNDARY;
    count++;
    // Because read starts at 0, ++read is at least 1, so a limit of 0 never matches and means no
    // limit.
    if (++read == limit) return Exim::IMPORT_LIMIT;
  }
}

}  // namespace

int Exim::ImportPart(Import& reader, bool reportunknown, uint32_t limit) {
  uint32_t count = 0;
  return ImportLines(reader, reportunknown, limit, count);
}

void Exim::ImportFrom(FILE* file, bool reportunknown) {
  Import reader(file, ERROR_EXIMTYPE);
  uint32_t count = 0;
  // The lines before the first boundary line.
  int result = ImportLines(reader, reportunknown, 0, count);
  // Then the first transaction that holds a line.
  while (result == IMPORT_BOUNDARY) {
    // This moves past the boundary line that ImportLines left current.
    reader.GetEnd(ERROR_EXIMTYPE);
    count = 0;
    result = ImportLines(reader, reportunknown, 0, count);
    // Empty transactions are skipped. For example, with lines "a", boundary, boundary, "b",
    // boundary: the first call reads a, the empty transaction repeats the loop, then b is read and
    // the loop breaks.
    if (count != 0) break;
  }
  // FullFlush runs even when the file ended early.
  FullFlush();
}
