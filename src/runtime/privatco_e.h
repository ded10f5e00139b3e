// The private column's evaluator (tag -55): the record a virtual record
// wraps when it is of the column's descendant, else null. It compares the
// descendant's order (its rank by name), turned from the declaration code
// once, here. The reverse wraps a record as this descendant.
#pragma once

#include "objects/privatco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class PrivateColumn_Evaluator;

template <>
class PrivateColumn_Evaluator<-1> {
 public:
  explicit PrivateColumn_Evaluator(PrivateColumn& o)
      : type(*o.holder->DescendantType(o.descendant)->RunTime()),
        holder(*o.holder->RunTime()),
        descendant(o.holder->DescendantOrder(o.descendant)) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record || record->GetDescendant() != descendant) return Recno_Ref();
    return record->GetContext();
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return holder.CreateVirtual(descendant, value); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& type;  // the descendant's holder's
  HolderRunTime_Base& holder;      // the variant holder's
  Natural descendant;              // the order
};

template <>
struct SecondaryColumn_Params<-55> {
  typedef PrivateColumn_Evaluator<-1> Evaluator;
};
