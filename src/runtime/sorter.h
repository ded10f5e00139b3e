// Sorted views: the shared view of one bag by one order column in one
// direction, per group the pairs (order value, element) sorted by order value
// and then by element, null order values left out. A view is a categorizer
// over its definition; a process-wide registry owns every view, one per
// (bag, order column, direction), until Sorter_Erase at shut-down.
#pragma once

#include <string_view>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "runtime/bagrt.h"
#include "runtime/categori.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"

template <int N>
class Sorter_Definition;

// How the categorizer walks the source bag's group and what each element
// contributes: the pair (order value, element), or nothing for a null
// order value.
template <>
class Sorter_Definition<-1> {
 public:
  BagRunTime_Base& bag;
  ColumnRunTime_Base& order;
  HolderRunTime_Base& base;

  Sorter_Definition(BagRunTime_Base& bag, ColumnRunTime_Base& order, HolderRunTime_Base& base)
      : bag(bag), order(order), base(base) {}

  bool NeedsSort() { return true; }
  bool NeedsUnique() { return false; }
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start);
  Categorizer_Step StepNext(Categorizer_Cursor& cursor);
};

template <int N>
class Sorter;

template <>
class Sorter<-1> : public Categorizer<Sorter_Definition<-1>> {
 public:
  Sorter(HolderRunTime_Base& keys, HolderRunTime_Base& element, HolderRunTime_Base& sortertype,
         bool ascending, const char* name, BagRunTime_Base& bag, ColumnRunTime_Base& order);

  // The pair holder of the view's records: users build starts and take
  // records apart only through it.
  HolderRunTime_Base& DefinitionBase() { return definition.base; }
  BagRunTime_Base& DefinitionBag() { return definition.bag; }
  ColumnRunTime_Base& DefinitionColumn() { return definition.order; }
  // Passes bits new to the view on to the source bag and the order column.
  void FlagDependencies(uint32_t flags);
  Recno_Level SorterFind(const Recno_Ref& group, const Recno_Ref& start, Categorizer_PersistentCursor& cursor,
                         bool ignoretail, bool initpos) {
    return Find(group, start, cursor.cursor, ignoretail, initpos);
  }
};

// The view of bag by order in the direction; made on the first request with
// that request's sorter type and name, which later requests do not change.
// Only during set-up.
Sorter<-1>& Sorter_Create(Holder& sortertype, Bag& bag, Column& order, bool ascending, std::string_view name);
// Destroys every view; at shut-down, after every run-time that read one.
void Sorter_Erase();
// The number of registered views.
size_t Sorter_Count();
