// The inherit column's evaluator (tag -50): the virtual record that wraps a
// descendant's record. Virtual records carry the descendant's order (its
// rank by name), so the declaration code is turned into it once, here. The
// reverse takes a virtual record of this descendant back to the record it
// wraps.
#pragma once

#include "objects/inherico.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class InheritColumn_Evaluator;

template <>
class InheritColumn_Evaluator<-1> {
 public:
  explicit InheritColumn_Evaluator(InheritColumn& o)
      : type(*o.ancestor->RunTime()),
        holder(*o.type->RunTime()),
        descendant(o.ancestor->DescendantOrder(o.descendant)) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    return type.CreateVirtual(descendant, record);
  }
  // Another descendant's record has no original here; it lies after every
  // value of the column when its order is higher.
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) {
    if (!value) return Recno_Ref();
    Natural order = value->GetDescendant();
    if (order == descendant) return value->GetContext();
    after = descendant < order;
    return Recno_Ref();
  }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  HolderRunTime_Base& type;  // the variant holder's
  const HolderRunTime_Base& holder;
  Natural descendant;  // the order
};

template <>
struct SecondaryColumn_Params<-50> {
  typedef InheritColumn_Evaluator<-1> Evaluator;
};
