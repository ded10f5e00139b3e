// The evaluator of the null column and of the placeholder columns: null for
// every record at level 1, no cost, and a reverse that finds nothing. It
// serves the tags -54 (null column, operator columns without a native
// function) and -67 (forward column never implemented).
#pragma once

#include "objects/column.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class NullColumn_Evaluator;

template <>
class NullColumn_Evaluator<-1> {
 public:
  explicit NullColumn_Evaluator(Column& o) : type(*o.TypeOf()->RunTime()), holder(*o.HolderOf()->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { return Recno_Ref(); }
  Recno_Level Get(const Recno_Ref&, Shareable_Values*) { return Recno_Level(Recno_Ref(), Level(1)); }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  // Nothing can be found at or after any value.
  Recno_Ref Reverse(const Recno_Ref&, bool& after) {
    after = true;
    return Recno_Ref();
  }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  // The holders' run-times in the empty context.
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
};

template <>
struct SecondaryColumn_Params<-54> {
  typedef NullColumn_Evaluator<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-67> {
  typedef NullColumn_Evaluator<-1> Evaluator;
};
