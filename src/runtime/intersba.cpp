// The intersect bag's run-time and the merge its categorizer walks.
#include "error/errors.h"
#include "runtime/intersba_e.h"

namespace {
// The source name given to AssertFail, together with the numbers used in StepNext.
const char* const FILE_ = "runtime/intersba_e";
}

void IntersectBag::Run() { SecondaryBag<-78>::Create(*this); }

// start.first is where the left walk begins and start.second where the right one begins; the
// levels of both finds, and of any extra step, are absorbed into one.
Categorizer_Found IntersectBag_Definition::Find(const Recno_Ref& group, const Categorizer_Position& start) {
  const BagRunTime_Found leftfound = left->Find(group, start.first);
  Level level = leftfound.first.second;
  Recno_Ref rightstart = start.second;
  // Only a left start is given: the right walk begins at the first right element that can match
  // it.
  const bool compare = !start.second && start.first;
  if (compare) rightstart = RightStart(start.first);
  const BagRunTime_Found rightfound = right->Find(group, rightstart);
  level.Absorb(rightfound.first.second);
  Categorizer_Cursor cursor;
  cursor.major = {leftfound.first.first, leftfound.second};
  cursor.minor = {rightfound.first.first, rightfound.second};
  // With no right element nothing can match, so the left side is cleared as well and the merge is
  // empty.
  if (!cursor.minor.first) {
    cursor.major.first = Recno_Ref();
    return Categorizer_Found(level, cursor);
  }
  // A start (s1, none) walks the left side from the element after s1.
  if (compare && cursor.major.first && cursor.major.first.Equal(start.first)) {
    cursor.major.first = Recno_Ref();
    if (cursor.major.second) {
      const Recno_Level step = cursor.major.second->StepNext(Recno_Ref());
      level.Absorb(step.second);
      cursor.major.first = step.first;
    }
  }
  return Categorizer_Found(level, cursor);
}

// Preconditions: both sides hold a record. The cursors pass from cursor to next, and cursor's
// pointers are nulled so that next alone owns them.
Categorizer_Step IntersectBag_Definition::StepNext(Categorizer_Cursor& cursor) {
  if (!cursor.major.first) AssertFail(ERROR_INTERNAL, FILE_, 47);
  if (!cursor.minor.first) AssertFail(ERROR_INTERNAL, FILE_, 48);
  Categorizer_Cursor next;
  next.major = cursor.major;
  next.minor = cursor.minor;
  cursor.major.second = nullptr;
  cursor.minor.second = nullptr;
  // The level starts at 1 and absorbs the level of every step taken.
  Level level(1);
  Recno_Ref output;
  // One side's cursor may be missing when its walk has a single element.
  auto step = [&level](std::pair<Recno_Ref, BagRunTime_Cursor<Recno_Ref>*>& side, const Recno_Ref& start) {
    if (!side.second) {
      side.first = Recno_Ref();
      return;
    }
    const Recno_Level found = side.second->StepNext(start);
    level.Absorb(found.second);
    side.first = found.first;
  };
  const Recno_Ref key = KeyOf(next.minor.first);
  // Left behind the key: the left walk jumps to the key. Left ahead: the right walk jumps to the
  // first element that can match it.
  const int order = next.major.first.FullCompareNN(key);
  if (order < 0) {
    step(next.major, key);
  } else if (order > 0) {
    step(next.minor, RightStart(next.major.first));
    if (!next.minor.first) next.major.first = Recno_Ref();
  } else {
    output = next.minor.first;
    step(next.minor, Recno_Ref());
    if (!next.minor.first)
      next.major.first = Recno_Ref();
    else if (direct)
      step(next.major, Recno_Ref());
  }
  return Categorizer_Step(output, Categorizer_Found(level, next));
}

// The last five arguments build the definition: left, right, direct, lowest (null in the direct
// form, where it is never read) and the right elements' holder.
IntersectBag_RunTime<-1>::IntersectBag_RunTime(IntersectBag& o)
    : Categorizer<IntersectBag_Definition>(
          o.left->HolderOf()->RunTime().Get(),
          std::make_pair(o.left->Base()->RunTime().Get(), o.right->Base()->RunTime().Get()),
          o.right->Base()->RunTime().Get(), true, o.GetName(), o.left->RunTime().Get(),
          o.right->RunTime().Get(), o.direct,
          o.direct ? nullptr : o.right->Base()->TailType()->RunTime().Get(),
          o.right->Base()->RunTime().Get()) {}
