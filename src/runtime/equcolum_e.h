// The equal column's evaluator (tag -28): whether the two operands' values
// are equal, always a boolean record (two nulls are equal). Both operands
// are always read, left first, without a look at the time slice; the level
// absorbs both. The shared values reach both operands.
#pragma once

#include "objects/equcolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class EqualColumn_Prototype;

template <>
class EqualColumn_Prototype<-1> {
 public:
  EqualColumn_Prototype(EqualColumn& o, const Object_Context& context)
      : type(*o.boolholder->RunTime()),
        left(*o.left->RunTime(context)),
        right(*o.right->RunTime(context)),
        source(*o.left->HolderOf()->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level l = left.Get2(record, shared);
    Recno_Level r = right.Get2(record, shared);
    l.second.Absorb(r.second);
    return Recno_Level(type.CreateBool(l.first.Equal(r.first)), l.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref l = left.GetStatic2(record, shared);
    Recno_Ref r = right.GetStatic2(record, shared);
    return type.CreateBool(l.Equal(r));
  }
  // Asked only when the column is defined on a global holder: its record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return source.CreateGlobal(); }
  Cost GetMaxCost() {
    Cost l = left.GetMaxCost();
    if (l.Value() > SecondaryColumn_CHEAP) return l;
    return l.Add(right.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    left.FlagDependencies(flags);
    right.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return left.HolderOf(); }

 private:
  HolderRunTime_Base& type;  // the boolean holder's
  ColumnRunTime_Base& left;
  ColumnRunTime_Base& right;
  HolderRunTime_Base& source;  // of the records the column is defined on
};

template <>
struct SecondaryColumn_Params<-28> {
  typedef EqualColumn_Prototype<-1> Evaluator;
};
