// The equal bag's run-time (the strategy chosen by the order column's
// shape) and its lookups.
#include <string>

#include "error/errors.h"
#include "runtime/equalba_e.h"
#include "runtime/sortkey.h"

// The index column is read only when the group exists; otherwise index stays null at level 1, so
// Go() is false.
EqualBag_Start EqualBag_Direct::Start(const Recno_Ref& key) {
  EqualBag_Start s;
  s.group = grp.GetStatic2(key, nullptr);
  s.index = Recno_Level(Recno_Ref(), Level(1));
  if (s.group) s.index = inx.Get2(key, nullptr);
  return s;
}

namespace {

// An empty answer at the given level, with no cursor.
BagRunTime_Found Nothing(Level level) { return BagRunTime_Found(Recno_Level(Recno_Ref(), level), nullptr); }

}  // namespace

// The run is the pairs whose head equals i. A start whose head is above i lies past the run, so
// the answer is empty; one with head i is kept as the seek point; any other seeks from (i, lowest
// tail), the run's first possible pair.
BagRunTime_Found EqualBag_Head<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  const EqualBag_Start s = Start(key);
  if (!s.Go()) return Nothing(s.index.second);
  const Recno_Ref& i = s.index.first;
  Recno_Ref seek;
  if (start) {
    const int c = base.GetHead(start).FullCompareNN(i);
    if (c > 0) return Nothing(s.index.second);
    if (c == 0) seek = start;
  }
  if (!seek) seek = base.CreateBuild(i, tailtype.LowestRecno());
  return Seek<EqualBag_HeadCursor<-1>>(s.group, seek, s.index.second, EqualBag_HeadRun{&base, i});
}

// The run is the pairs whose head lies in [low, high]. With low 3 and high 5, a start with head 7
// gives empty, head 4 seeks from start, and head 2 seeks from (3, lowest tail).
BagRunTime_Found EqualBag_Range<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  const EqualBag_Start s = Start(key);
  if (!s.Go()) return Nothing(s.index.second);
  const Recno_Ref low = range.GetHead(s.index.first);
  const Recno_Ref high = range.GetTail(s.index.first);
  Recno_Ref seek;
  if (start) {
    const Recno_Ref head = base.GetHead(start);
    if (head.FullCompareNN(high) > 0) return Nothing(s.index.second);
    if (head.FullCompareNN(low) >= 0) seek = start;
  }
  if (!seek) seek = base.CreateBuild(low, tailtype.LowestRecno());
  return Seek<EqualBag_RangeCursor<-1>>(s.group, seek, s.index.second, EqualBag_RangeRun{&base, high});
}

// Here the elements themselves are compared. When single, low and high are both the index value,
// so the range has one value; a start below low is replaced by low.
BagRunTime_Found EqualBag_SelfRange<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  const EqualBag_Start s = Start(key);
  if (!s.Go()) return Nothing(s.index.second);
  const Recno_Ref low = single ? s.index.first : range.GetHead(s.index.first);
  const Recno_Ref high = single ? s.index.first : range.GetTail(s.index.first);
  if (start && start.FullCompareNN(high) > 0) return Nothing(s.index.second);
  const Recno_Ref seek = start && start.FullCompareNN(low) >= 0 ? start : low;
  return Seek<EqualBag_SelfRangeCursor<-1>>(s.group, seek, s.index.second, EqualBag_SelfRangeRun{high});
}

namespace {

// The general strategy's ascending sorted view of the bag by the order column, named after the bag
// with a suffix.
Sorter<-1>& EqualBag_Sorter(EqualBag& o) {
  // Only the loader's head-order bags and rewrites come without the view's
  // pair holder, and they never take the general strategy.
  if (!o.sortertype.Get()) AssertFail(ERROR_INTERNAL, "runtime/equalba", 66);
  return Sorter_Create(*o.sortertype, *o.bag, *o.order, true, std::string(o.GetName()) + "-CATEGORIZER");
}

}  // namespace

EqualBag_RunTime<-1>::EqualBag_RunTime(EqualBag& o)
    : inx(*o.index->RunTime()),
      grp(*o.group->RunTime()),
      element(*o.bag->Base()->RunTime()),
      categorizer(EqualBag_Sorter(o)) {}

// Seeks the pair (index, start or the lowest element) in the sorted view of the group. The first
// pair found belongs to the run only if its head is the index value; its tail is the answer. The
// level joins the index read's and the search's.
BagRunTime_Found EqualBag_RunTime<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  const Recno_Ref group = grp.GetStatic2(key, nullptr);
  if (!group) return Nothing(Level(1));
  const Recno_Level i = inx.Get2(key, nullptr);
  if (!i.first) return Nothing(i.second);
  HolderRunTime_Base& pairs = categorizer.DefinitionBase();
  const Recno_Ref seek = pairs.CreateBuild(i.first, start ? start : element.LowestRecno());
  Categorizer_PersistentCursor cursor;
  const Recno_Level found = categorizer.SorterFind(group, seek, cursor, false, true);
  Level level = i.second;
  level.Absorb(found.second);
  if (!found.first || !pairs.GetHead(found.first).Equal(i.first)) return Nothing(level);
  return BagRunTime_Found(Recno_Level(pairs.GetTail(found.first), level),
                          new EqualBag_Cursor<-1>(categorizer, i.first, cursor));
}

// indexkey.known keeps whether index could be packed into a stable key; the bits it returns are
// not used.
EqualBag_Cursor<-1>::EqualBag_Cursor(Sorter<-1>& categorizer, const Recno_Ref& index,
                                     const Categorizer_PersistentCursor& cursor)
    : categorizer(categorizer), index(index), cursor(cursor) {
  unsigned bits = 0;
  indexkey.known = SortKey_Stable64(*index, indexkey.key, indexkey.layout, bits);
}

// With start, the view is searched again from (index, start) and the persistent cursor is moved
// there; without one, the cursor steps on, stopping early at a different packed key.
Recno_Level EqualBag_Cursor<-1>::StepNext(const Recno_Ref& start) {
  HolderRunTime_Base& pairs = categorizer.DefinitionBase();
  Recno_Level next(Recno_Ref(), Level(1));
  if (start) {
    const Recno_Ref group = cursor.cursor.group;
    next = categorizer.SorterFind(group, pairs.CreateBuild(index, start), cursor, false, false);
  } else {
    // The walk ends at the first record of another head: a run with keys
    // tells it without reaching the record.
    next.first = categorizer.StepNext(cursor.cursor, &indexkey);
  }
  if (!next.first || !pairs.GetHead(next.first).Equal(index)) return Recno_Level(Recno_Ref(), next.second);
  return Recno_Level(pairs.GetTail(next.first), next.second);
}

// An ephemeral bag only warns and still runs. A head order whose type equals the index's gets the
// equal-head strategy, and any other head order gets the range one.
void EqualBag::Run() {
  if (ephemeral) WriteWarning("Running ephemeral EqualBag %s", GetName());
  if (order->IsSelf()) {
    SecondaryBag<-81>::Create(*this);
  } else if (order->IsHead()) {
    if (order->TypeOf() == index->TypeOf())
      SecondaryBag<-9>::Create(*this);
    else
      SecondaryBag<-29>::Create(*this);
  } else {
    // Neither head nor self order: the strategy walks the sorted view, and its constructor fails
    // without the pair holder.
    new BagRunTime_Adaptor<EqualBag_RunTime<-1>>(*this);
  }
}
