// Exportable objects: export and import of the objects that keep data of their
// own, the typed fields of a line (Exim_BasicValue), the fields of one record
// (Exim_Value), and Exim, the base of every exportable object, with the
// registries of those objects, the open export files, transaction boundaries,
// the whole-store operations and the import loop that sends each line to its
// object and keeps the lines it could not apply in "restore.log".
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/export.h"
#include "util/fastmem.h"
#include "util/import.h"
#include "util/registry.h"

enum Exim_BasicType { EXIM_BOOL = 0, EXIM_NATURAL = 1, EXIM_STRING = 2, EXIM_NUMBER = 3 };

// One field. A string field holds a reference on its string for its whole life.
class Exim_BasicValue {
 public:
  Exim_BasicType type;
  bool boolvalue = false;
  Natural naturalvalue = 0;
  String stringvalue;
  Number numbervalue;

  explicit Exim_BasicValue(bool b) : type(EXIM_BOOL), boolvalue(b) {}
  explicit Exim_BasicValue(Natural n) : type(EXIM_NATURAL), naturalvalue(n) {}
  explicit Exim_BasicValue(const String& s) : type(EXIM_STRING), stringvalue(s) { s.Lock(); }
  explicit Exim_BasicValue(Number n) : type(EXIM_NUMBER), numbervalue(n) {}
  Exim_BasicValue(const Exim_BasicValue& other);
  Exim_BasicValue& operator=(const Exim_BasicValue& other);
  ~Exim_BasicValue() { stringvalue.Unlock(); }

  // The member of the field's type; another type is reported with reason 5.
  bool GetBool() const;
  Natural GetNatural() const;
  String GetString() const;
  Number GetNumber() const;

  // The field delimiter and the field's text, onto an export line.
  void Put(Export& line) const;
  // The display text: "Y" or "N", plain digits, the export form of a string,
  // the number's text.
  StdString ToString() const;
};

// The fields of one record, in order. A list with a maximum drops what is
// appended once it is full.
class Exim_Value {
 public:
  typedef std::vector<Exim_BasicValue, MakeAllocator<Exim_BasicValue, FastMemory<0>::Check<5>>> Fields;

  Fields value;
  unsigned maxsize;
  // Fields taken off the front by Get.
  size_t first = 0;

  explicit Exim_Value(unsigned max = 0) : maxsize(max) {}

  void Append(const Exim_BasicValue& field) {
    if (!Full()) value.push_back(field);
  }
  bool Full() const { return maxsize != 0 && Length() >= maxsize; }
  bool Empty() const { return Length() == 0; }
  unsigned Length() const { return unsigned(value.size() - first); }
  // Takes the first field off the list; the caller checks Empty first.
  Exim_BasicValue Get();
  // The fields' texts joined by "; ".
  StdString ToString() const;
};

// An object whose data can be written as export lines and changed by import
// lines. The name is the first field of every line it writes and the key by
// which import lines find it; a name registered twice keeps its first object.
class Exim : public Namable<Exim> {
 public:
  using Set = std::set<Exim*, std::less<Exim*>, MakeAllocator<Exim*, FastMemory<100>::Check<15>>>;

  // What ImportPart stopped at.
  enum Result { IMPORT_END = 0, IMPORT_BOUNDARY = 1, IMPORT_LIMIT = 2 };
  static constexpr int MAXEXPORTFILES = 5;

  explicit Exim(std::string_view name);
  ~Exim() override;

  // The object's data are the application's own (part of a full export),
  // not a local copy of server data.
  virtual bool IsFree() = 0;
  // Every item as export lines; delete every item; clean up after either.
  virtual void ExportAll() {}
  virtual void DeleteAll() {}
  virtual void CleanAll() {}
  // The import operations get the cursor after the action letter and read
  // the rest of the line themselves. The base ones apply nothing and mark
  // the line failed.
  virtual void ImportValue(Import::Line& line);   // "C"
  virtual void ImportNull(Import::Line& line);    // "N"
  virtual void ImportInsert(Import::Line& line);  // "I"
  virtual void ImportDelete(Import::Line& line);  // "D"
  virtual void ImportGet(Import::Line& line);     // "G"
  // Makes a batch of imported lines durable or visible.
  virtual void Flush() {}

  // The object writes lines: its name allows it and an export file is open.
  bool Exporting() const { return exportable && exportcount != 0; }
  bool Exportable() const { return exportable; }
  // One line each; the lists are consumed.
  void ExportValue(Exim_Value& record, Exim_Value& value);    // "C"
  void ExportInsert(Exim_Value& element, Exim_Value& group);  // "I"
  void ExportDelete(Exim_Value& element, Exim_Value& group);  // "D"
  void ExportNull(Exim_Value& record);                        // "N"

  // Adds an open stream to the export files (a sixth is fatal); removes one,
  // keeping the order of the others (none open is fatal). The caller opens
  // and closes the stream.
  static void StartExportTo(FILE* file);
  static void StopExportTo(FILE* file);
  static int ExportFiles() { return exportcount; }
  // Opens a transaction (a boundary line) unless one is open; closes the
  // open one (a boundary line).
  static void Dirty();
  static void ExportCommit();
  static bool IsDirty() { return dirty; }

  // Every free object exports all it holds; every object deletes all it
  // holds; every object flushes. Each pass of the first two ends with
  // CleanAll on every object.
  static void FullExport();
  static void FullDelete();
  static void FullFlush();

  // Reads lines until the input holds no complete line (IMPORT_END), a
  // boundary line is current (IMPORT_BOUNDARY; the caller moves past it), or
  // limit lines were read (IMPORT_LIMIT; 0: no limit). Each line goes to the
  // object it names; a line that fails is appended to "restore.log" as it
  // was read. With reportunknown, a line naming no object fails.
  static int ImportPart(Import& reader, bool reportunknown, uint32_t limit);
  // Reads one transaction from the stream (the lines before the first
  // boundary line and those of the transaction after it; empty transactions
  // are skipped), stopping early at the end of the file, then FullFlush.
  static void ImportFrom(FILE* file, bool reportunknown);

  // The lines being imported are the restore journal's: an object whose
  // changes go to a server makes them again as the program made them (the
  // server never saw the first; they waited for the data file).
  static void SetJournalReplay(bool on) { journalreplay = on; }
  static bool InJournalReplay() { return journalreplay; }

  static void Setup() {}
  static void Shutdown() {}

  // Every live object, ordered by address (an order that means nothing).
  static Set& all();

 private:
  void WriteLine(Export::Action action, Exim_Value* first, Exim_Value* second);
  static void WriteBoundary();
  static void FailLine(Import::Line& line);

  bool exportable;
  static inline FILE* exportfiles[MAXEXPORTFILES] = {};
  static inline int exportcount = 0;
  static inline bool dirty = false;
  static inline bool journalreplay = false;
};

// The file failed import lines go to, in the working directory.
constexpr const char* EXIM_RESTORELOG = "restore.log";
