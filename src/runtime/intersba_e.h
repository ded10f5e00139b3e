// The intersect bag's run-time (tag -78): a categorizer whose definition
// merges the left and the right walk of a key and keeps the right elements
// whose match (the element itself, or the head of the pair) the left set
// holds.
#pragma once

#include "objects/intersba.h"
#include "runtime/projecba_e.h"

// Merges the two walks: the first stream is the left walk, the second the
// right one; a side whose record is null has ended.
class IntersectBag_Definition {
 public:
  BagRunTime_Base* left;
  BagRunTime_Base* right;
  bool direct;
  HolderRunTime_Base* lowest;  // pair form: the tail holder of the right elements

  IntersectBag_Definition(BagRunTime_Base* left, BagRunTime_Base* right, bool direct,
                          HolderRunTime_Base* lowest, HolderRunTime_Base* pairs)
      : left(left), right(right), direct(direct), lowest(lowest), pairs(pairs) {}

  bool NeedsSort() { return false; }
  bool NeedsUnique() { return false; }
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start);
  Categorizer_Step StepNext(Categorizer_Cursor& cursor);

 private:
  // The record a right element matches on, and the first right element that
  // can match a left record.
  Recno_Ref KeyOf(const Recno_Ref& r) { return direct ? r : pairs->GetHead(r); }
  Recno_Ref RightStart(const Recno_Ref& x) {
    return direct ? x : pairs->CreateBuild(x, lowest->LowestRecno());
  }

  HolderRunTime_Base* pairs;  // the right elements' holder
};

class IntersectBag_Cursor : public ProjectBag_Cursor {
 public:
  using ProjectBag_Cursor::ProjectBag_Cursor;
};

template <int N>
class IntersectBag_RunTime;

template <>
class IntersectBag_RunTime<-1> : public Categorizer<IntersectBag_Definition> {
 public:
  explicit IntersectBag_RunTime(IntersectBag& o);

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    return ProjectBag_FindCategorized<IntersectBag_Cursor>(*this, key, start);
  }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t flags) {
    if (!SetFlag(flags)) return;
    definition.left->FlagDependencies(flags);
    definition.right->FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return definition.right->TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return definition.left->HolderOf(); }
};

template <>
struct SecondaryBag_Params<-78> {
  typedef IntersectBag_RunTime<-1> Evaluator;
};
