// The boolean holder's value (1 true, 2 false, 0 none; one byte on disk)
// and evaluator.
#pragma once

#include "runtime/holderrt.h"

struct BoolHolder_Value : Recno_OneComponent<BoolHolder_Value> {
  static constexpr Recno_Kind KIND = RK_BOOL;
  // The stored number: 0 is no value, 1 is true and 2 is false, and it is this number, not the
  // boolean, that comparison and hashing use.
  Natural value = 0;

  BoolHolder_Value() = default;
  explicit BoolHolder_Value(Natural stored) : value(stored) {}
  // 2 minus the boolean: true gives 2 - 1 = 1 and false gives 2 - 0 = 2.
  static BoolHolder_Value Of(bool b) { return BoolHolder_Value(2 - Natural(b)); }

  bool IsNull() const { return value == 0; }
  bool GetBool() const { return value == 1; }
  // The disk byte holds the boolean rather than the stored number; ReadRecno turns it back through
  // Of.
  void Write(Writable& out) const { out.Write(GetBool()); }
  unsigned DiskSize0() const { return 1; }
  // False (2) before true (1).
  int FullCompare(const BoolHolder_Value& other) const { return Recno_Compare(other.value, value); }
  // A boolean is a single component with no head part, so any head comparison is an internal
  // error.
  int HeadCompare(const BoolHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/boolho_e", 27); }
  bool Equal(const BoolHolder_Value& other) const { return value == other.value; }
  // The pooled form holds only the boolean, so equality is decided on GetBool of both sides.
  bool PooledEqual(const Recno_Pooled& pooled) const { return pooled.GetBool() == GetBool(); }
  int CompressedCompare(const BoolHolder_Value& other) const { return FullCompare(other); }
  String ToString() const { return String(GetBool() ? "true" : "false"); }
  uint64_t Hash0() const { return Recno_Hash(value); }
};

class BoolHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef BoolHolder_Value Value;
  Value LowestRecno() const { return Value::Of(false); }
  Value HighestRecno() const { return Value::Of(true); }
  Value ReadRecno(Readable& in) const {
    bool b = false;
    in.Read(b);
    return Value::Of(b);
  }
  // A single component sharing a prefix with the previous value is that value: one position is
  // used up and nothing is read.
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable&) const {
    position--;
    return previous;
  }
  Value ReadFromCString(const char*& text) const;
};
