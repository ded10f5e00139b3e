// The variant holder's value (a descendant rank and a record of that
// descendant's context holder, or one of the two markers that bound the
// order and carry no context) and evaluator. Ranks are positions of the
// descendants' names in bytewise order.
#pragma once

#include <vector>

#include "runtime/holderrt.h"

struct VirtualHolder_Value : Recno_Stub {
  static constexpr Recno_Kind KIND = RK_VIRTUAL;
  // The markers below and above every value.
  static constexpr Natural LOWEST = 0xFFFFFFFFu;
  static constexpr Natural HIGHEST = 0x80000000u;

  Natural descendant = 0;
  Recno_Ref context;

  VirtualHolder_Value() = default;
  VirtualHolder_Value(Natural d, const Recno_Ref& c) : descendant(d), context(c) {}

  static bool IsMarker(Natural d) { return d == LOWEST || d == HIGHEST; }
  bool IsMarker() const { return IsMarker(descendant); }
  bool IsNull() const { return context.IsNull() && !IsMarker(); }
  Natural GetDescendant() const { return descendant; }
  Recno_Ref GetContext() const { return context; }
  // The compact form of the rank + 1 as a signed number, then the context.
  void Write(Writable& out) const;
  unsigned DiskSize0() const;
  int FullCompare(const VirtualHolder_Value& other) const { return Compare(other, false); }
  int HeadCompare(const VirtualHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/virtuaho", 47); }
  bool Equal(const VirtualHolder_Value& other) const {
    return descendant == other.descendant && (IsMarker() || context.Equal(other.context));
  }
  bool PooledEqual(const Recno_Pooled& pooled) const;
  int CompressedCompare(const VirtualHolder_Value& other) const { return Compare(other, true); }
  // The rank (markers -1 and -2147483648), then "[", the context, "]".
  String ToString() const;
  // One component for the descendant, then the context's.
  void WriteFrom(unsigned& position, Writable& out) const;
  unsigned DiskSize0From(unsigned& position) const;
  unsigned DiffPos(const VirtualHolder_Value& other) const;
  uint64_t Hash0() const {
    return IsMarker() ? descendant : Recno_Hash(uint64_t(descendant), context.Hash());
  }
  unsigned ExtraSize() const { return context.MemSize(); }
  VirtualHolder_Value Reconstruct(char*& end) const {
    VirtualHolder_Value copy(*this);
    end = copy.context.ReconstructAt(end);
    return copy;
  }
  VirtualHolder_Value Clone(Recno_CloneContext& clone) const {
    return VirtualHolder_Value(descendant, clone.GetOrClone(context));
  }

 private:
  int Compare(const VirtualHolder_Value& other, bool compressed) const;
};

class VirtualHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef VirtualHolder_Value Value;

  // By rank: the names, whether the context holder is global, and its run-time.
  std::vector<StdString> descendants;
  std::vector<bool> globalcontext;
  std::vector<HolderRunTime_Base*> bases;

  Natural Count() const { return Natural(bases.size()); }
  Value LowestRecno() const { return Value(Value::LOWEST, Recno_Ref()); }
  Value HighestRecno() const { return Value(Value::HIGHEST, Recno_Ref()); }
  // A rank the holder does not have leaves the stream not ok.
  Value ReadRecno(Readable& in) const;
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable& in) const;
};
