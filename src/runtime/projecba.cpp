// The project bag's run-time: the choice of shape, the on-the-fly
// strategies and the definition the categorizer walks.
#include "error/errors.h"
#include "runtime/projecba_e.h"

namespace {
// Source tag passed to AssertFail together with a site number.
const char* const FILE_ = "runtime/projecba_e";
}

// The tests run in a fixed order and the first match wins. An ephemeral bag goes to tag -80, then
// a sorted, static and reversible function to tag -7, then a tail function over a single-head bag
// to tag -10, then a head function to tag -79. For example, a function that is both a tail and
// sorted, static and reversible takes -7, never -10.
void ProjectBag::Run() {
  if (ephemeral) {
    WriteWarning("Running ephemeral ProjectBag %s", GetName());
    SecondaryBag<-80>::Create(*this);
    return;
  }
  if (function->Sorted() && function->Static() && function->Reversible()) {
    SecondaryBag<-7>::Create(*this);
    return;
  }
  if (function->IsTail() && bag->SingleHead()) {
    SecondaryBag<-10>::Create(*this);
    return;
  }
  if (function->IsHead()) {
    WriteWarning("ProjectBag_Head %s", GetName());
    SecondaryBag<-79>::Create(*this);
    return;
  }
  // Any other function gets the materialised projection: a categorizer over the source bag,
  // allocated with new and not held here.
  new BagRunTime_Adaptor<ProjectBag_RunTime<-1>>(*this);
}

// Static mapping.

BagRunTime_Found ProjectBag_Static<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  // The start is mapped back through the column's Reverse, so the seek happens in the source bag's
  // element space. That is only sound because Run picks this shape for sorted, reversible
  // functions.
  Recno_Ref sourcestart;
  if (start) {
    bool after = false;
    sourcestart = column.Reverse(start, after);
    // Reverse reports that nothing in the source can map to start or past it, so the answer is
    // nothing with level 1.
    if (after) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
  }
  BagRunTime_Found found = bag.Find(key, sourcestart);
  // Nothing is in the group: any cursor is freed and the find's level is passed through.
  if (!found.first.first) {
    delete found.second;
    return BagRunTime_Found(found.first, nullptr);
  }
  Recno_Ref element = found.first.first;
  Level level = found.first.second;
  // Source elements whose image is null are skipped. For a group a, b, c with images null, null,
  // x, the loop reads a and steps, reads b and steps, then returns x with a cursor over the rest.
  for (;;) {
    // With the timer off the answer is pending (level -1) with nothing, and the source cursor is
    // freed.
    if (Timer::IsOff()) {
      delete found.second;
      return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(-1)), nullptr);
    }
    const Recno_Level image = column.Get2(element, nullptr);
    level.Absorb(image.second);
    BagRunTime_Cursor<Recno_Ref>* cursor = nullptr;
    // The image was found, or the timer went off during Get2. The source cursor passes to a
    // ProjectBag_StaticCursor, whose destructor deletes it, so it is not deleted here.
    if (image.first || Timer::IsOff()) {
      if (found.second) cursor = new ProjectBag_StaticCursor<-1>(column, *found.second);
      if (image.first) return BagRunTime_Found(Recno_Level(image.first, level), cursor);
      return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(-1)), cursor);
    }
    // Without a cursor the group has no element after this one.
    if (!found.second) return BagRunTime_Found(Recno_Level(Recno_Ref(), level), nullptr);
    const Recno_Level next = found.second->StepNext(Recno_Ref());
    level.Absorb(next.second);
    // The source is exhausted: free its cursor and answer nothing with the gathered level.
    if (!next.first) {
      delete found.second;
      return BagRunTime_Found(Recno_Level(Recno_Ref(), level), nullptr);
    }
    element = next.first;
  }
}

// The minimum goes through the same Reverse mapping as Find's start. When `after` is set, nothing
// at or past it exists.
Recno_Level ProjectBag_StaticCursor<-1>::StepNext(const Recno_Ref& minimum) {
  Recno_Ref seek;
  if (minimum) {
    bool after = false;
    seek = function.Reverse(minimum, after);
    if (after) return Recno_Level(Recno_Ref(), Level(1));
  }
  Level level(1);
  for (;;) {
    const Recno_Level next = cursor.StepNext(seek);
    // The mapped seek applies only to the first step. Later steps are plain, so null images are
    // skipped by moving forward.
    seek = Recno_Ref();
    level.Absorb(next.second);
    if (!next.first) return Recno_Level(Recno_Ref(), level);
    // The timer is checked after each step and again after each Get2, so a long run of null images
    // ends as pending.
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    const Recno_Level image = function.Get2(next.first, nullptr);
    level.Absorb(image.second);
    if (image.first) return Recno_Level(image.first, level);
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
  }
}

// Tail projection of single-head pairs.

BagRunTime_Found ProjectBag_SingleHeadTail<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  // The group's first pair is found without the start, because the start is a tail and the seek
  // needs the group's head.
  BagRunTime_Found found = bag.Find(key, Recno_Ref());
  // With the timer off a start is not applied, and the answer with a start
  // would be the group's first tail, which may lie before it: answer
  // pending with nothing.
  if (Timer::IsOff()) {
    // With the timer off the level becomes pending even when the first pair was found, since no
    // later re-seek can be done.
    found.first.second = Level(-1);
    if (start) {
      delete found.second;
      return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(-1)), nullptr);
    }
  }
  if (!found.first.first) {
    delete found.second;
    return BagRunTime_Found(found.first, nullptr);
  }
  // With a start, the seek is redone from the pair (head of the first pair, start). This lands on
  // the first pair of that head whose tail is at or after start. It relies on the group holding a
  // single head, which Run checks through SingleHead.
  if (start && !Timer::IsOff()) {
    delete found.second;
    // The first find's level is kept and absorbed into the second, so a pending first search stays
    // visible.
    const Level first = found.first.second;
    found = bag.Find(key, bagtype.CreateBuild(bagtype.GetHead(found.first.first), start));
    found.first.second.Absorb(first);
    if (!found.first.first) {
      delete found.second;
      return BagRunTime_Found(found.first, nullptr);
    }
  }
  const Recno_Ref element = found.first.first;
  BagRunTime_Cursor<Recno_Ref>* cursor = nullptr;
  // The cursor keeps the pair found, because its head is needed for every later seek by minimum.
  if (found.second) cursor = new ProjectBag_SingleHeadTailCursor<-1>(bagtype, element, *found.second);
  return BagRunTime_Found(Recno_Level(bagtype.GetTail(element), found.first.second), cursor);
}

// Head projection of pairs.

BagRunTime_Found ProjectBag_Head<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  // With a start, the seek begins at (start, lowest tail), which is the first pair whose head is
  // start or beyond.
  BagRunTime_Found found =
      bag.Find(key, start ? bagtype.CreateBuild(start, tailtype.LowestRecno()) : Recno_Ref());
  if (!found.first.first) {
    delete found.second;
    return BagRunTime_Found(found.first, nullptr);
  }
  const Recno_Ref head = bagtype.GetHead(found.first.first);
  BagRunTime_Cursor<Recno_Ref>* cursor = nullptr;
  // The cursor starts with last set to this head, so the later pairs of the same head are skipped.
  if (found.second) cursor = new ProjectBag_HeadCursor<-1>(tailtype, bagtype, head, *found.second);
  return BagRunTime_Found(Recno_Level(head, found.first.second), cursor);
}

// Without a minimum, the seek jumps to (last, highest tail) to pass all pairs that share the head
// already answered. With a minimum, it seeks (minimum, lowest tail).
Recno_Level ProjectBag_HeadCursor<-1>::StepNext(const Recno_Ref& minimum) {
  const Recno_Ref seek = minimum ? bagtype.CreateBuild(minimum, tailtype.LowestRecno())
                                 : bagtype.CreateBuild(last, tailtype.HighestRecno());
  Recno_Level next = cursor.StepNext(seek);
  if (!next.first) return next;
  Recno_Ref head = bagtype.GetHead(next.first);
  Level level = next.second;
  // The seek can still land on a pair whose head is last, such as the one with the highest tail.
  // One plain step moves past it.
  if (!minimum && head.Equal(last)) {
    next = cursor.StepNext(Recno_Ref());
    level.Absorb(next.second);
    if (!next.first) return Recno_Level(Recno_Ref(), level);
    head = bagtype.GetHead(next.first);
  }
  // Recording the head answered keeps the next plain step and Push skipping its other pairs.
  last = head;
  return Recno_Level(head, level);
}

// Ephemeral placeholder.

BagRunTime_Found ProjectBag_Ephemeral<-1>::Find(const Recno_Ref&, const Recno_Ref&) {
  // An ephemeral bag must never be evaluated. Reaching it stops the run, so Find never returns.
  AssertFail(ERROR_MISMATCH, FILE_, 317);
}

// Materialised projection.

Categorizer_Found ProjectBag_Definition::Find(const Recno_Ref& group, const Categorizer_Position& start) {
  // The categorizer's position carries the source start in its first part. The major cursor takes
  // the first element and the bag cursor, which now belongs to the categorizer's cursor.
  const BagRunTime_Found found = bag.Find(group, start.first);
  Categorizer_Cursor cursor;
  cursor.major = {found.first.first, found.second};
  return Categorizer_Found(found.first.second, cursor);
}

Categorizer_Step ProjectBag_Definition::StepNext(Categorizer_Cursor& cursor) {
  // Only the major part of the cursor is used by this definition. A minor element means a broken
  // categorizer state.
  if (cursor.minor.first) AssertFail(ERROR_INTERNAL, FILE_, 514);
  Level level(1);
  const Recno_Level image = function.Get2(cursor.major.first, nullptr);
  level.Absorb(image.second);
  Categorizer_Cursor next;
  // The bag cursor moves from the old categorizer cursor to the new one, and is cleared in the
  // old, so exactly one of them holds it.
  next.major.second = cursor.major.second;
  cursor.major.second = nullptr;
  // Without a bag cursor, next.major.first stays null and the categorizer sees the end of the
  // group.
  if (next.major.second) {
    const Recno_Level step = next.major.second->StepNext(Recno_Ref());
    next.major.first = step.first;
    level.Absorb(step.second);
  }
  // The image may be null. The categorizer is told whether it must still sort and make the images
  // unique.
  return Categorizer_Step(image.first, Categorizer_Found(level, next));
}

// The categorizer sorts only when the function is not sorted, and removes duplicates only when it
// is not unique (the negated Sorted and Unique flags).
ProjectBag_RunTime<-1>::ProjectBag_RunTime(ProjectBag& o)
    : Categorizer<ProjectBag_Definition>(o.bag->HolderOf()->RunTime().Get(),
                                         std::make_pair(o.function->HolderOf()->RunTime().Get(), nullptr),
                                         o.function->TypeOf()->RunTime().Get(), true, o.GetName(),
                                         *o.bag->RunTime(), *o.function->RunTime(), !o.function->Sorted(),
                                         !o.function->Unique()) {}
