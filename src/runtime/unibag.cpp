// The union bag's run-time and the definition its categorizer walks.
#include "runtime/unibag_e.h"

// The adaptor wraps the categorizer run-time built from this bag.
void UnionBag::Run() { new BagRunTime_Adaptor<UnionBag_RunTime<-1>>(*this); }

// Resumes the group at start: the first stream gives the current list, and the second stream gives
// that list's elements. A start on the same list resumes its elements at start.second. A start (L,
// none) on that list leaves the elements empty. Any other start begins the list's elements from
// the first one. The returned level absorbs both Finds.
Categorizer_Found UnionBag_Definition::Find(const Recno_Ref& group, const Categorizer_Position& start) {
  const BagRunTime_Found lists = bag.Find(group, start.first);
  Level level = lists.first.second;
  Categorizer_Cursor cursor;
  cursor.major = {lists.first.first, lists.second};
  const Recno_Ref& list = lists.first.first;
  // With no list left the cursor keeps only its major stream and no minor one.
  if (!list) return Categorizer_Found(level, cursor);
  // The empty answer a start (L, none) keeps: no element, level 1, no stream.
  BagRunTime_Found elements(Recno_Level(Recno_Ref(), Level(1)), nullptr);
  if (start.first && list.Equal(start.first)) {
    if (start.second) elements = bag2.Find(list, start.second);
  } else {
    elements = bag2.Find(list, Recno_Ref());
  }
  level.Absorb(elements.first.second);
  cursor.minor = {elements.first.first, elements.second};
  return Categorizer_Found(level, cursor);
}

// Yields the current element and moves to the next. This is the next element of the same list or,
// once that list runs out, the first element of the next list. The result can hold a null output
// when the cursor had no element.
Categorizer_Step UnionBag_Definition::StepNext(Categorizer_Cursor& cursor) {
  Level level(1);
  Categorizer_Cursor next;
  next.major = cursor.major;
  next.minor = cursor.minor;
  // The streams pass to next; clearing the caller's cursor leaves each stream with a single owner.
  cursor.major.second = nullptr;
  cursor.minor.second = nullptr;
  const Recno_Ref output = next.minor.first;
  if (output) {
    next.minor.first = Recno_Ref();
    if (next.minor.second) {
      const Recno_Level step = next.minor.second->StepNext(Recno_Ref());
      level.Absorb(step.second);
      next.minor.first = step.first;
    }
    // Returns early only while the current list still has an element to give.
    if (next.minor.first) return Categorizer_Step(output, Categorizer_Found(level, next));
  }
  // The list has nothing left: on to the next one.
  next.major.first = Recno_Ref();
  if (next.major.second) {
    const Recno_Level step = next.major.second->StepNext(Recno_Ref());
    level.Absorb(step.second);
    next.major.first = step.first;
  }
  if (next.major.first) {
    // The finished list's element stream is dropped before the new list's stream replaces it.
    delete next.minor.second;
    const BagRunTime_Found elements = bag2.Find(next.major.first, Recno_Ref());
    level.Absorb(elements.first.second);
    next.minor = {elements.first.first, elements.second};
  }
  return Categorizer_Step(output, Categorizer_Found(level, next));
}

UnionBag_RunTime<-1>::UnionBag_RunTime(UnionBag& o)
    : Categorizer<UnionBag_Definition>(
          o.groups->HolderOf()->RunTime().Get(),
          std::make_pair(o.groups->Base()->RunTime().Get(), o.lists->Base()->RunTime().Get()),
          o.Base()->RunTime().Get(), true, o.GetName(), *o.groups->RunTime(), *o.lists->RunTime()) {}
