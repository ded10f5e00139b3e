// The number holder's value (one fixed-point number; the invalid number is
// none) and evaluator.
#pragma once

#include "runtime/holderrt.h"

struct NumberHolder_Value : Recno_OneComponent<NumberHolder_Value> {
  static constexpr Recno_Kind KIND = RK_NUMBER;
  // The invalid number is the default, so a default-built value is null.
  Number value = Number::INVALID;

  NumberHolder_Value() = default;
  explicit NumberHolder_Value(Number n) : value(n) {}

  bool IsNull() const { return !value.IsValid(); }
  Number GetNumber() const { return value; }
  void Write(Writable& out) const { value.Write(out); }
  // Always 8 bytes on disk, whatever the value.
  unsigned DiskSize0() const { return 8; }
  int FullCompare(const NumberHolder_Value& other) const { return value.Compare(other.value); }
  // A number has no head, so a head comparison is an internal error.
  int HeadCompare(const NumberHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/numberho_e", 41); }
  bool Equal(const NumberHolder_Value& other) const { return value == other.value; }
  bool PooledEqual(const Recno_Pooled& pooled) const { return pooled.GetNumber() == value; }
  int CompressedCompare(const NumberHolder_Value& other) const { return FullCompare(other); }
  String ToString() const { return value.Represent(); }
  // Hashes the raw form, cast to 64 bits.
  uint64_t Hash0() const { return Recno_Hash(int64_t(value.Raw())); }
};

class NumberHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef NumberHolder_Value Value;
  // The recno range runs from the number built from -LIMIT to the one built from LIMIT.
  Value LowestRecno() const { return Value(Number(-Number::LIMIT, true)); }
  Value HighestRecno() const { return Value(Number(Number::LIMIT, true)); }
  // A raw value out of range leaves the stream not ok and gives none.
  Value ReadRecno(Readable& in) const { return Value(Number(in)); }
  // Consumes no input: the previous value is given back and position moves down by one.
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable&) const {
    position--;
    return previous;
  }
  Value ReadFromCString(const char*& text) const;
};
