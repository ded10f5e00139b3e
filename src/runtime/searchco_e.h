// The search column's strategies: the element of a bag's group that comes
// first strictly after a search value in an order. Tag -23 seeks in the
// shared sorted view by (bag, order column, direction); tag -31, for an
// ascending order by the elements themselves, seeks in the bag directly.
#pragma once

#include "objects/searchco.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/sorter.h"

// Only the tag -1 specialisation is given.
template <int N>
class SearchColumn_RunTime;

template <>
class SearchColumn_RunTime<-1> {
 public:
  SearchColumn_RunTime(SearchColumn& o, const Object_Context& context);

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared);
  // The level is dropped; a pending result is warned about but still returned.
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    const Recno_Level result = Get(record, shared);
    if (result.second.Pending()) WriteWarning("ISOFF - SearchColumn::GetStatic with pending");
    return result.first;
  }
  // The cost is the position's plus 1.
  Cost GetMaxCost() { return position.GetMaxCost().Add(Cost(1)); }
  void FlagDependencies(uint32_t flags) {
    position.FlagDependencies(flags);
    ref.FlagDependencies(flags);
    sorter.FlagDependencies(flags);
  }
  // Reverse always answers the domain's global record and leaves the flag untouched.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return domain.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return ref.HolderOf(); }

 private:
  // The element type, whose lowest record completes the sorter seek key.
  HolderRunTime_Base& type;
  ColumnRunTime_Base& position;
  ColumnRunTime_Base& ref;
  Sorter<-1>& sorter;
  // The group's holder, used only by Reverse.
  HolderRunTime_Base& domain;
};

template <int N>
class SearchColumn_AscendingSelf;

template <>
class SearchColumn_AscendingSelf<-1> {
 public:
  SearchColumn_AscendingSelf(SearchColumn& o, const Object_Context& context)
      : position(*o.position->RunTime(context)),
        ref(*o.group->RunTime()),
        bag(*o.bag->RunTime()),
        domain(*o.group->HolderOf()->RunTime()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared);
  // The level is dropped with no warning, unlike tag -23.
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) { return Get(record, shared).first; }
  Cost GetMaxCost() { return position.GetMaxCost().Add(Cost(1)); }
  void FlagDependencies(uint32_t flags) {
    position.FlagDependencies(flags);
    ref.FlagDependencies(flags);
    bag.FlagDependencies(flags);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return domain.CreateGlobal(); }
  // Elements are the bag's own, since no order column maps them.
  const HolderRunTime_Base& TypeOf() { return bag.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return ref.HolderOf(); }

 private:
  ColumnRunTime_Base& position;
  ColumnRunTime_Base& ref;
  BagRunTime_Base& bag;
  HolderRunTime_Base& domain;
};

// Tag -23 is the sorter search; tag -31 is the direct bag search.
template <>
struct SecondaryColumn_Params<-23> {
  typedef SearchColumn_RunTime<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-31> {
  typedef SearchColumn_AscendingSelf<-1> Evaluator;
};
