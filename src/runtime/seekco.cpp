// The seek column's run-time: set-up, activation and the lookup by parts or
// from a cached smaller position.
#include <string>

#include "error/errors.h"
#include "objects/dercolum.h"
#include "runtime/seekco_e.h"
#include "util/timer.h"

namespace {

// The sorter and the splitter are named after the column, followed by a suffix.
std::string SeekColumn_Name(SeekColumn& o, const char* suffix) { return std::string(o.GetName()) + suffix; }

// The instance's sorter walks the column's bag in its order and direction; the splitter counts
// parts over it.
SeekColumn_Instance SeekColumn_MakeInstance(SeekColumn& o) {
  SeekColumn_Instance i;
  i.sorter = &Sorter_Create(*o.sortertype, *o.bag, *o.order, o.ascending, SeekColumn_Name(o, "-SEEKER"));
  return i;
}

// This is true when the position is not itself a tail but dereferences a tail row's tail column.
bool SeekColumn_IsTailTail(Column& position) {
  if (position.IsTail()) return false;
  DereferenceColumn* d = position.ToDereference();
  return d && d->row->IsTail() && d->column->IsTail();
}

}  // namespace

SeekColumn_RunTime<-1>::SeekColumn_RunTime(SeekColumn& o, const Object_Context& context)
    : Engine(SeekColumn_MakeInstance(o), o.bag->HolderOf()->RunTime().Get(), o.sortertype->RunTime().Get(),
             SeekColumn_Name(o, "-SPLITTER").c_str()),
      sorter(*instance.sorter),
      type(*o.TypeOf()->RunTime()),
      position(*o.position->RunTime()),
      naturals(*o.position->TypeOf()->RunTime()),
      ref(*o.group->RunTime()),
      domain(*o.group->HolderOf()->RunTime()),
      tailholder(*o.group->HolderOf()->TailType()->RunTime()),
      istail(o.position->IsTail()),
      istailtail(SeekColumn_IsTailTail(*o.position)) {
  // myself is set only by Activate, which looks up this column's own run-time in the context; the
  // tail case of Get needs it.
  ActivateLater(&o, context);
}

void SeekColumn_RunTime<-1>::Activate(Object* object, const Object_Context& context) {
  auto* seek = dynamic_cast<SeekColumn*>(object);
  if (!seek) AssertFail(ERROR_INTERNAL, "runtime/seekco", 40);
  myself = seek->RunTime(context).Get();
}

Recno_Level SeekColumn_RunTime<-1>::Get(const Recno_Ref& record, Shareable_Values*) {
  const Recno_Ref group = ref.GetStatic2(record, nullptr);
  if (!group) return Recno_Level(Recno_Ref(), Level(1));
  Level level(1);
  const Recno_Level p = position.Get2(record, nullptr);
  level.Absorb(p.second);
  if (!p.first) return Recno_Level(Recno_Ref(), level);
  Natural n = p.first->GetNatural();
  Recno_Ref start;
  if (istail || istailtail) {
    // low is n's lowest set bit, so n=6 gives 2. The answer at 6-2=4 is taken from the column's
    // cached value on the smaller record, rebuilt as a sorted start, and Walk counts 2+1=3 places
    // from it, with 4 as place 1, reaching 6. A power of two walks from the group's start.
    const Natural low = n & (~n + 1);
    if (n == low) return Walk(group, start, n, level);
    const Recno_Ref m = naturals.CreateNatural(n - low);
    const Recno_Ref head = domain.GetHead(record);
    Recno_Ref t = m;
    // In the tail-of-tail case, the smaller position is rebuilt inside the record's tail, keeping
    // the tail's head.
    if (istailtail) t = tailholder.CreateBuild(tailholder.GetHead(domain.GetTail(record)), m);
    const Recno_Ref smaller = domain.CreateBuild(head, t);
    if (!myself) AssertFail(ERROR_INTERNAL, "runtime/seekco", 65);
    const Recno_Level below = myself->Get2(smaller, nullptr);
    level.Absorb(below.second);
    if (!below.first) return Recno_Level(Recno_Ref(), level);
    const Recno_Level v = sorter.DefinitionColumn().Get2(below.first, nullptr);
    level.Absorb(v.second);
    if (!v.first) return Recno_Level(Recno_Ref(), level);
    start = sorter.DefinitionBase().CreateBuild(v.first, below.first);
    return Walk(group, start, low + 1, level);
  }
  Recno_Ref c;
  // Engine::Get counts the part at c and moves c on to the next part. With counts 5 and 5 and n=7,
  // the first part leaves n=2, and the walk covers 2 places of the second part. A null c after a
  // short part means the group has fewer than n records.
  for (;;) {
    Recno_Ref partstart = c;
    const std::pair<SeekColumn_Value<-1>, Level> part = Engine::Get(group, c);
    level.Absorb(part.second);
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    const Natural k = part.first.count;
    if (k >= n) return Walk(group, partstart, n, level);
    if (!c) return Recno_Level(Recno_Ref(), level);
    n -= k;
  }
}

// The first record found counts as place 1. The answer is the view record's tail.
Recno_Level SeekColumn_RunTime<-1>::Walk(const Recno_Ref& group, const Recno_Ref& start, Natural n,
                                          Level level) {
  Categorizer_PersistentCursor cursor;
  Recno_Level found = sorter.SorterFind(group, start, cursor, false, true);
  level.Absorb(found.second);
  Recno_Ref at = found.first;
  for (;;) {
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    if (!at) return Recno_Level(Recno_Ref(), level);
    if (--n == 0) return Recno_Level(sorter.DefinitionBase().GetTail(at), level);
    at = sorter.StepNext(cursor.cursor);
  }
}

void SeekColumn::Run() { SecondaryColumn<-12>::CreateStored(*this); }
