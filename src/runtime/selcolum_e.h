// The self column's evaluator (tag -56): the record itself, and a reverse
// that gives the value back.
#pragma once

#include "objects/selcolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class SelfColumn_Evaluator;

template <>
class SelfColumn_Evaluator<-1> {
 public:
  explicit SelfColumn_Evaluator(SelfColumn& o) : type(*o.holder->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) { return record; }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return type; }

 private:
  const HolderRunTime_Base& type;
};

template <>
struct SecondaryColumn_Params<-56> {
  typedef SelfColumn_Evaluator<-1> Evaluator;
};
