// The search column's run-time for a context (tag -31 for an ascending
// order by the elements themselves, else -23) and its two searches.
#include <string>

#include "runtime/searchco_e.h"

// Each run-time creates its own sorter over the bag and order, named after the column with
// "-SORTER" added. The position column is taken in the given context.
SearchColumn_RunTime<-1>::SearchColumn_RunTime(SearchColumn& o, const Object_Context& context)
    : type(*o.TypeOf()->RunTime()),
      position(*o.position->RunTime(context)),
      ref(*o.group->RunTime()),
      sorter(
          Sorter_Create(*o.sortertype, *o.bag, *o.order, o.ascending, std::string(o.GetName()) + "-SORTER")),
      domain(*o.group->HolderOf()->RunTime()) {}

Recno_Level SearchColumn_RunTime<-1>::Get(const Recno_Ref& record, Shareable_Values* shared) {
  // A record with no group answers nothing with level 1.
  const Recno_Ref group = ref.GetStatic2(record, nullptr);
  if (!group) return Recno_Level(Recno_Ref(), Level(1));
  const Recno_Level p = position.Get2(record, shared);
  HolderRunTime_Base& pairs = sorter.DefinitionBase();
  Recno_Ref start;
  // With a search value p, the seek starts at the pair (p, lowest element). Without p, it starts
  // at the group's beginning. The level absorbs both the sorter's and the position's.
  if (p.first) start = pairs.CreateBuild(p.first, type.LowestRecno());
  Categorizer_PersistentCursor cursor;
  const Recno_Level found = sorter.SorterFind(group, start, cursor, true, true);
  Level level = found.second;
  level.Absorb(p.second);
  if (!found.first) return Recno_Level(Recno_Ref(), level);
  // The sorter's pairs carry the element as their tail.
  return Recno_Level(pairs.GetTail(found.first), level);
}

Recno_Level SearchColumn_AscendingSelf<-1>::Get(const Recno_Ref& record, Shareable_Values* shared) {
  const Recno_Ref group = ref.GetStatic2(record, nullptr);
  if (!group) return Recno_Level(Recno_Ref(), Level(1));
  const Recno_Level p = position.Get2(record, shared);
  // The bag is searched from p. For a group 3, 5, 8: p = 5 finds 5, which equals p, so one step
  // gives 8; p = 6 finds 8 directly.
  BagRunTime_Found found = bag.Find(group, p.first);
  Recno_Ref element = found.first.first;
  Level level = found.first.second;
  level.Absorb(p.second);
  if (p.first && element && element.Equal(p.first)) {
    // Strictly after p: without a cursor the group has nothing past it.
    element = Recno_Ref();
    if (found.second) {
      const Recno_Level next = found.second->StepNext(Recno_Ref());
      element = next.first;
      level.Absorb(next.second);
    }
  }
  // The cursor is always freed here; it may be null.
  delete found.second;
  return Recno_Level(element, level);
}

// Tag -31 is taken only for an ascending order by the elements themselves.
void SearchColumn::RunWithContext2(const Object_Context& context) {
  if (ascending && order->IsSelf())
    SecondaryColumn<-31>::CreateWithContext(*this, context, true);
  else
    SecondaryColumn<-23>::CreateWithContext(*this, context, true);
}
