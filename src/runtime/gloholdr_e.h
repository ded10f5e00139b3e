// The global holder's value (the one record, no component) and evaluator.
#pragma once

#include "runtime/holderrt.h"

// The global kind's one value has no components, so sizes are 0, every comparison finds two values
// equal and writing emits nothing.
struct GlobalHolder_Value : Recno_Stub {
  static constexpr Recno_Kind KIND = RK_GLOBAL;
  // A default-made value is null; only Record() makes the non-null one.
  bool isnull = true;

  GlobalHolder_Value() = default;
  explicit GlobalHolder_Value(bool null) : isnull(null) {}
  static GlobalHolder_Value Record() { return GlobalHolder_Value(false); }

  bool IsNull() const { return isnull; }
  void Write(Writable&) const {}
  unsigned DiskSize0() const { return 0; }
  int FullCompare(const GlobalHolder_Value&) const { return 0; }
  // There is no head to compare, so reaching this stops the process.
  int HeadCompare(const GlobalHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/gloholdr_e", 24); }
  bool Equal(const GlobalHolder_Value&) const { return true; }
  bool PooledEqual(const Recno_Pooled&) const { return true; }
  int CompressedCompare(const GlobalHolder_Value&) const { return 0; }
  String ToString() const { return String("", 0); }
  void WriteFrom(unsigned&, Writable&) const {}
  unsigned DiskSize0From(unsigned&) const { return 0; }
  unsigned DiffPos(const GlobalHolder_Value&) const { return 0; }
  // Every value has the same constant hash, so hash checks never separate two globals.
  uint64_t Hash0() const { return Recno_Hash(false); }
  unsigned ExtraSize() const { return 0; }
  GlobalHolder_Value Reconstruct(char*&) const { return *this; }
  GlobalHolder_Value Clone(Recno_CloneContext&) const { return *this; }
};

class GlobalHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef GlobalHolder_Value Value;
  Value LowestRecno() const { return Value::Record(); }
  Value HighestRecno() const { return Value::Record(); }
  Value ReadRecno(Readable&) const { return Value::Record(); }
  // Nothing is read and the position is left as it is; with no components, the previous value is
  // the whole result.
  Value ReadRecnoFrom(unsigned&, const Value& previous, Readable&) const { return previous; }
};
