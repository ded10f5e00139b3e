// The union bag's run-time: a categorizer whose definition walks the list
// records of a group and, inside the current list, its elements, so that
// each group holds the elements of all its lists once, in ascending order.
#pragma once

#include "objects/unibag.h"
#include "runtime/projecba_e.h"

// Walks the group's lists (first stream) and the current list's elements
// (second stream). A start (L, none) means list L has nothing left.
class UnionBag_Definition {
 public:
  BagRunTime_Base& bag;
  BagRunTime_Base& bag2;

  UnionBag_Definition(BagRunTime_Base& bag, BagRunTime_Base& bag2) : bag(bag), bag2(bag2) {}

  bool NeedsSort() { return true; }
  bool NeedsUnique() { return true; }
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start);
  Categorizer_Step StepNext(Categorizer_Cursor& cursor);
};

class UnionBag_Cursor : public ProjectBag_Cursor {
 public:
  using ProjectBag_Cursor::ProjectBag_Cursor;
};

template <int N>
class UnionBag_RunTime;

template <>
class UnionBag_RunTime<-1> : public Categorizer<UnionBag_Definition> {
 public:
  explicit UnionBag_RunTime(UnionBag& o);

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    return ProjectBag_FindCategorized<UnionBag_Cursor>(*this, key, start);
  }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t flags) {
    if (!SetFlag(flags)) return;
    definition.bag.FlagDependencies(flags);
    definition.bag2.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return definition.bag2.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return definition.bag.HolderOf(); }
};
