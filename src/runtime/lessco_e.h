// The less column's evaluator (tag -53): whether the head of a pair record
// orders before its tail, always a boolean record. A null tail orders
// first, so such a pair is never less. Not reversible.
#pragma once

#include "objects/lessco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

// Reverse is never asked of a less column; asking is an internal error.
[[noreturn]] void LessColumn_NoReverse();

template <int N>
class LessColumn_Evaluator;

template <>
class LessColumn_Evaluator<-1> {
 public:
  explicit LessColumn_Evaluator(LessColumn& o)
      : type(*o.boolholder->RunTime()), holder(*o.paramholder->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    Recno_Ref head = holder.GetHead(record);
    Recno_Ref tail = holder.GetTail(record);
    return type.CreateBool(head.ref != tail.ref && head.FullCompareNN(tail) < 0);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { LessColumn_NoReverse(); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  HolderRunTime_Base& type;
  HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-53> {
  typedef LessColumn_Evaluator<-1> Evaluator;
};
