// The string holder's value (one string; no block is none, the empty string
// is a value) and evaluator, with the byte-edit chains of its changes.
#pragma once

#include "runtime/holderrt.h"
#include "util/export.h"

struct StringHolder_Value : Recno_OneComponent<StringHolder_Value> {
  static constexpr Recno_Kind KIND = RK_STRING;
  String value;

  StringHolder_Value() = default;
  explicit StringHolder_Value(const String& s) : value(s) { value.Lock(); }
  StringHolder_Value(const StringHolder_Value& other) : Recno_OneComponent(), value(other.value) {
    value.Lock();
  }
  StringHolder_Value& operator=(const StringHolder_Value& other) {
    other.value.Lock();
    value.Unlock();
    value = other.value;
    return *this;
  }
  ~StringHolder_Value() { value.Unlock(); }

  bool IsNull() const { return value.IsNull(); }
  String GetString() const { return value; }
  void Write(Writable& out) const { value.Write(out); }
  unsigned DiskSize0() const { return 4 + value.Length(); }
  int FullCompare(const StringHolder_Value& other) const { return value.Compare(other.value); }
  int HeadCompare(const StringHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/stringho_e", 52); }
  bool Equal(const StringHolder_Value& other) const { return value.Compare(other.value) == 0; }
  bool PooledEqual(const Recno_Pooled& pooled) const;
  int CompressedCompare(const StringHolder_Value& other) const { return FullCompare(other); }
  // The export text form of the string.
  String ToString() const;
  uint64_t Hash0() const { return Recno_Hash(value); }
  unsigned ExtraSize() const { return value.MemSize(); }
  StringHolder_Value Reconstruct(char*& end) const;
  StringHolder_Value Clone(Recno_CloneContext&) const;
};

class StringHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef StringHolder_Value Value;
  Value LowestRecno() const { return Value(String("", 0)); }
  Value HighestRecno() const { return Value(String(char(0xFF), String::MAXSTRINGLENGTH)); }
  Value ReadRecno(Readable& in) const { return Value(String(in)); }
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable&) const {
    position--;
    return previous;
  }
  // A literal: the bytes between two double quotes.
  Value ReadFromCString(const char*& text) const;

  // COPY, REPLACE, or an edit chain of the bytes between a common prefix and
  // a common suffix.
  static void Diff(const String& a, const String& b, const Recno_Ref& brecord, Change& out);
  static bool ApplyChange(HolderRunTime_Base& holder, const Change& change, Recno_Ref& value);
  static bool MergeChanges(HolderRunTime_Base& holder, const Change& earlier, Change& later);
  static StdString ChangeToString(const Change& change);
};
