// The record-number text column's evaluator (tag -68): the 20-byte text of
// a free record (16 UUID bytes, then the local number least significant
// byte first). No record gives no value.
#pragma once

#include "objects/recnoco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

// The column is never reversible; asking is an internal error.
[[noreturn]] void RecnoColumn_NoReverse();

template <int N>
class RecnoColumn_Evaluator;

template <>
class RecnoColumn_Evaluator<-1> {
 public:
  explicit RecnoColumn_Evaluator(RecnoColumn& o)
      : type(*o.naturalholder->RunTime()), holder(*o.holder->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    return type.CreateString(record->GuidLidString());
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { RecnoColumn_NoReverse(); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-68> {
  typedef RecnoColumn_Evaluator<-1> Evaluator;
};
