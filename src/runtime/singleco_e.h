// The singleton column's evaluator (tag -70): the global record for every
// record; the reverse is the one record of the column's own holder.
#pragma once

#include "objects/singleco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class SingletonColumn_Evaluator;

template <>
class SingletonColumn_Evaluator<-1> {
 public:
  explicit SingletonColumn_Evaluator(SingletonColumn& o)
      : type(*o.global->RunTime()), holder(*o.holder->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { return type.CreateGlobal(); }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return holder.CreateGlobal(); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  HolderRunTime_Base& type;
  HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-70> {
  typedef SingletonColumn_Evaluator<-1> Evaluator;
};
