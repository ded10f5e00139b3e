// The natural holder's value (the positive naturals, 0 none) and evaluator.
#pragma once

#include "runtime/holderrt.h"

struct ConstantHolder_Value : Recno_OneComponent<ConstantHolder_Value> {
  static constexpr Recno_Kind KIND = RK_NATURAL;
  Natural value = 0;

  ConstantHolder_Value() = default;
  explicit ConstantHolder_Value(Natural n) : value(n) {}

  bool IsNull() const { return value == 0; }
  Natural GetNatural() const { return value; }
  void Write(Writable& out) const { out.Write(value); }
  // A value takes 4 bytes on disk.
  unsigned DiskSize0() const { return 4; }
  int FullCompare(const ConstantHolder_Value& other) const { return Recno_Compare(value, other.value); }
  // Head comparison is refused with an internal error.
  int HeadCompare(const ConstantHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/conholdr_e", 24); }
  bool Equal(const ConstantHolder_Value& other) const { return value == other.value; }
  bool PooledEqual(const Recno_Pooled& pooled) const { return pooled.GetNatural() == value; }
  // Naturals are stored plain, so compressed order is the same as full order.
  int CompressedCompare(const ConstantHolder_Value& other) const { return FullCompare(other); }
  String ToString() const { return Number(value).Represent(); }
  uint64_t Hash0() const { return Recno_Hash(value); }
};

class ConstantHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef ConstantHolder_Value Value;
  // Records run from 1 up to 4294967295; 0 is kept for null.
  Value LowestRecno() const { return Value(1); }
  Value HighestRecno() const { return Value(4294967295u); }
  Value ReadRecno(Readable& in) const {
    Natural n = 0;
    in.Read(n);
    return Value(n);
  }
  // A value read relative to the previous one is that previous value; position steps back by one
  // and no input is consumed.
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable&) const {
    position--;
    return previous;
  }
  Value ReadFromCString(const char*& text) const;
};
