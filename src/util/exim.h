// The typed fields of export and import lines: one field (Exim_BasicValue)
// and the ordered list of fields that stands for one record (Exim_Value),
// which holder run-times fill when they export a record and which the export
// line writer consumes.
#pragma once

#include <cstdint>
#include <vector>

#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/export.h"
#include "util/fastmem.h"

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
