// The is-bag-empty column's strategy (tag -1): whether the bag's group at
// the record has no element, at the level of the one Find.
#pragma once

#include "objects/isbageco.h"
#include "runtime/bagrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class IsBagEmptyColumn_RunTime;

template <>
class IsBagEmptyColumn_RunTime<-1> {
 public:
  // type is the boolean holder's run-time; key is the run-time of the holder the bag is grouped
  // on, used only by Reverse.
  explicit IsBagEmptyColumn_RunTime(IsBagEmptyColumn& o)
      : type(*o.boolholder->RunTime()), bag(*o.bag->RunTime()), key(*o.bag->HolderOf()->RunTime()) {}

  // Finds from the start of the group: an empty group gives a true record, and any element gives
  // false.
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    BagRunTime_Found found = bag.Find(record, Recno_Ref());
    // Only the first element matters, so the cursor is deleted at once.
    delete found.second;
    return Recno_Level(type.CreateBool(!found.first.first), found.first.second);
  }
  // A pending level is only warned about; the value is still answered.
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    const Recno_Level result = Get(record, shared);
    if (result.second.Pending()) WriteWarning("ISOFF - IsBagEmptyColumn::GetStatic with pending");
    return result.first;
  }
  Cost GetMaxCost() { return bag.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { bag.FlagDependencies(flags); }
  // Whatever the value, the answer is the global record of the key holder.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return key.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  HolderRunTime_Base& type;
  BagRunTime_Base& bag;
  HolderRunTime_Base& key;
};

template <>
struct SecondaryColumn_Params<-1> {
  typedef IsBagEmptyColumn_RunTime<-1> Evaluator;
};
