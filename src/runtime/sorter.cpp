// The sorted views' definition, construction and registry.
#include "runtime/sorter.h"

#include <map>
#include <string>
#include <utility>

#include "error/errors.h"
#include "util/fastmem.h"

namespace {

// ((bag, order column), ascending): addresses first, false before true.
typedef std::pair<std::pair<const Bag*, const Column*>, bool> Sorter_Key;
// The registry owns every view it maps to; only Sorter_Erase deletes them.
typedef std::map<Sorter_Key, Sorter<-1>*, std::less<Sorter_Key>,
                 MakeAllocator<std::pair<const Sorter_Key, Sorter<-1>*>, FastMemory<100>::Check<29>>>
    Sorter_Map;

Sorter_Map& Sorter_factory() {
  static Sorter_Map map;
  return map;
}

}  // namespace

// Only start.first is passed to the bag. The first element goes into the major slot, and when the
// bag also returned a sub-cursor, a wrapper over it is kept there for stepping; the bag's level is
// returned.
Categorizer_Found Sorter_Definition<-1>::Find(const Recno_Ref& group, const Categorizer_Position& start) {
  BagRunTime_Found found = bag.Find(group, start.first);
  Categorizer_Cursor cursor;
  cursor.major.first = found.first.first;
  if (found.second)
    cursor.major.second =
        new BagRunTime_RecnoToRecnoRefCursor<HolderRunTime_Base>(bag.TypeOf(), *found.second);
  return Categorizer_Found(found.first.second, cursor);
}

// Emits the current element x and moves on. An element whose order value is null gives a null
// output; otherwise the output is the pair built by base, such as (5, x) for an order value of 5.
// The read passes no shared chain, and the minor slot must be empty on entry.
Categorizer_Step Sorter_Definition<-1>::StepNext(Categorizer_Cursor& cursor) {
  Level level(1);
  const Recno_Ref& x = cursor.major.first;
  const Recno_Level value = order.Get2(x, nullptr);
  level.Absorb(value.second);
  Recno_Ref out;
  if (value.first) out = base.CreateBuild(value.first, x);
  if (cursor.minor.first) AssertFail(ERROR_INTERNAL, "runtime/sorter", 48);
  Categorizer_Cursor next;
  next.minor = cursor.minor;
  // The major sub-cursor moves into next, and both of cursor's pointers are nulled, so only next
  // holds them afterwards.
  next.major.second = cursor.major.second;
  cursor.major.second = nullptr;
  cursor.minor.second = nullptr;
  if (next.major.second) {
    // A null start takes the group's next element; with no sub-cursor, next.major.first stays null
    // and the group ends.
    const Recno_Level step = next.major.second->StepNext(Recno_Ref());
    next.major.first = step.first;
    level.Absorb(step.second);
  }
  return Categorizer_Step(out, Categorizer_Found(level, next));
}

// The element run-time is passed as both halves of the pair, and sortertype serves both as the
// categorizer's type and as the definition's base.
Sorter<-1>::Sorter(HolderRunTime_Base& keys, HolderRunTime_Base& element, HolderRunTime_Base& sortertype,
                   bool ascending, const char* name, BagRunTime_Base& bag, ColumnRunTime_Base& order)
    : Categorizer<Sorter_Definition<-1>>(&keys, std::make_pair(&element, &element), &sortertype, ascending,
                                         name, bag, order, sortertype) {}

void Sorter<-1>::FlagDependencies(uint32_t flags) {
  if (!SetFlag(flags)) return;
  definition.bag.FlagDependencies(flags);
  definition.order.FlagDependencies(flags);
}

Sorter<-1>& Sorter_Create(Holder& sortertype, Bag& bag, Column& order, bool ascending,
                          std::string_view name) {
  // The key is made of object addresses, so only the same bag and column objects in the same
  // direction find an existing view.
  const Sorter_Key key(std::make_pair(&bag, &order), ascending);
  Sorter_Map& map = Sorter_factory();
  auto it = map.find(key);
  if (it != map.end()) return *it->second;
  Re<Holder> elementholder = sortertype.TailType();
  HolderRunTime_Base& element = *elementholder->RunTime();
  HolderRunTime_Base& type = *sortertype.RunTime();
  HolderRunTime_Base& keys = *bag.HolderOf()->RunTime();
  ColumnRunTime_Base& orderrt = *order.RunTime();
  BagRunTime_Base& bagrt = *bag.RunTime();
  // The view may be longer than its text and need not end in a null, so it is copied to obtain a
  // terminated c_str for the constructor.
  const std::string text(name);
  Sorter<-1>* sorter = new Sorter<-1>(keys, element, type, ascending, text.c_str(), bagrt, orderrt);
  map.emplace(key, sorter);
  return *sorter;
}

// After deleting every view, the map is cleared, so Sorter_Count returns 0 and a later
// Sorter_Create builds a fresh view.
void Sorter_Erase() {
  Sorter_Map& map = Sorter_factory();
  for (auto& entry : map) delete entry.second;
  map.clear();
}

size_t Sorter_Count() { return Sorter_factory().size(); }
