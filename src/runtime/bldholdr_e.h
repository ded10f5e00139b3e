// The pair holder's value (a head and a tail record; no head is none) and
// evaluator. A pair's components are its head's followed by its tail's, which
// is how prefix coding counts them across nesting. A tail may be null; its
// stored form is then the tail holder's null form.
#pragma once

#include "runtime/holderrt.h"

struct BuildHolder_Recno : Recno_Stub {
  static constexpr Recno_Kind KIND = RK_BUILD;
  Recno_Ref head;
  Recno_Ref tail;
  // The tail's holder, for the stored form of a null tail.
  HolderRunTime_Base* tailholder = nullptr;

  BuildHolder_Recno() = default;
  BuildHolder_Recno(const Recno_Ref& h, const Recno_Ref& t, HolderRunTime_Base* th)
      : head(h), tail(t), tailholder(th) {}

  bool IsNull() const { return head.IsNull(); }
  Recno_Ref GetHead() const { return head; }
  Recno_Ref GetTail() const { return tail; }
  void Write(Writable& out) const;
  unsigned DiskSize0() const;
  int FullCompare(const BuildHolder_Recno& other) const;
  int HeadCompare(const BuildHolder_Recno& other) const;
  bool Equal(const BuildHolder_Recno& other) const {
    return head.Equal(other.head) && tail.Equal(other.tail);
  }
  bool PooledEqual(const Recno_Pooled& pooled) const;
  int CompressedCompare(const BuildHolder_Recno& other) const;
  String ToString() const;
  void WriteFrom(unsigned& position, Writable& out) const;
  unsigned DiskSize0From(unsigned& position) const;
  unsigned DiffPos(const BuildHolder_Recno& other) const;
  uint64_t Hash0() const { return Recno_Hash(head.Hash(), tail.Hash()); }
  unsigned ExtraSize() const { return head.MemSize() + tail.MemSize(); }
  BuildHolder_Recno Reconstruct(char*& end) const;
  BuildHolder_Recno Clone(Recno_CloneContext& context) const;
};

// The stored form of no record of a holder: the null value of its kind.
void Holder_WriteNull(HolderRunTime_Base& holder, Writable& out);
unsigned Holder_NullSize(HolderRunTime_Base& holder);

template <int Tag>
class BuildHolder_RunTime;

// The general pair: head and tail are any holders.
template <>
class BuildHolder_RunTime<-1> : public HolderRunTime_Stub {
 public:
  typedef BuildHolder_Recno Value;
  HolderRunTime_Base* head = nullptr;
  HolderRunTime_Base* tail = nullptr;

  BuildHolder_RunTime() = default;
  BuildHolder_RunTime(HolderRunTime_Base& h, HolderRunTime_Base& t) : head(&h), tail(&t) {}

  Value LowestRecno() const { return Value(head->LowestRecno(), tail->LowestRecno(), tail); }
  Value HighestRecno() const { return Value(head->HighestRecno(), tail->HighestRecno(), tail); }
  Value ReadRecno(Readable& in) const {
    Recno_Ref h = head->ReadRecno(in);
    Recno_Ref t = tail->ReadRecno(in);
    return Value(h, t, tail);
  }
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable& in) const {
    Recno_Ref h = head->ReadRecnoFrom(position, previous.head, in);
    Recno_Ref t = position > 0 ? tail->ReadRecnoFrom(position, previous.tail, in) : tail->ReadRecno(in);
    return Value(h, t, tail);
  }
};
