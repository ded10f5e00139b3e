// The equal bag's strategies and cursors: the run of a source bag's group
// whose order value equals an index value (or lies in an index range).
// Head orders (-9 equal head, -29 head range) and self orders (-81 range)
// seek in the source bag directly; any other order seeks in the shared
// ascending sorted view (the direct adaptor). Every cursor ends at the
// first record outside its run, in steps and in parcels alike.
#pragma once

#include "objects/equalba.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"
#include "runtime/sorter.h"

// What every strategy reads first: the group, statically, and the index
// value with its level.
struct EqualBag_Start {
  Recno_Ref group;
  Recno_Level index;
  // False when the answer is empty at index's level.
  bool Go() const { return group && index.first; }
};

// A cursor of the source bag, stopped at the first record outside the run
// that Inside (of the derived class) accepts.
template <class Run>
class EqualBag_RunCursor : public BagRunTime_Cursor<Recno_Ref>, public BagRunTime_ParcelCallback {
 public:
  BagRunTime_Cursor<Recno_Ref>& cursor;
  BagRunTime_ParcelCallback* parcel_callback = nullptr;
  Run run;

  EqualBag_RunCursor(BagRunTime_Cursor<Recno_Ref>& cursor, const Run& run) : cursor(cursor), run(run) {}
  ~EqualBag_RunCursor() override { delete &cursor; }

  Recno_Level StepNext(const Recno_Ref& start) override {
    if (start && !run.Inside(start)) return Recno_Level(Recno_Ref(), Level(1));
    const Recno_Level next = cursor.StepNext(start);
    if (!next.first || !run.Inside(next.first)) return Recno_Level(Recno_Ref(), next.second);
    return next;
  }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    parcel_callback = &callback;
    cursor.ParcelRest(*this);
    parcel_callback = nullptr;
  }
  bool Push(const Recno_Ref& record) override {
    if (!run.Inside(record)) return false;
    return parcel_callback->Push(record);
  }
};

// Pairs whose head equals index.
struct EqualBag_HeadRun {
  HolderRunTime_Base* base;
  Recno_Ref index;
  bool Inside(const Recno_Ref& r) const { return base->GetHead(r).Equal(index); }
};
// Pairs whose head is not above upto.
struct EqualBag_RangeRun {
  HolderRunTime_Base* base;
  Recno_Ref upto;
  bool Inside(const Recno_Ref& r) const { return base->GetHead(r).FullCompareNN(upto) <= 0; }
};
// Elements not above upto.
struct EqualBag_SelfRangeRun {
  Recno_Ref upto;
  bool Inside(const Recno_Ref& r) const { return r.FullCompareNN(upto) <= 0; }
};

template <int N>
class EqualBag_HeadCursor;
template <>
class EqualBag_HeadCursor<-1> : public EqualBag_RunCursor<EqualBag_HeadRun> {
  using EqualBag_RunCursor::EqualBag_RunCursor;
};
template <int N>
class EqualBag_RangeCursor;
template <>
class EqualBag_RangeCursor<-1> : public EqualBag_RunCursor<EqualBag_RangeRun> {
  using EqualBag_RunCursor::EqualBag_RunCursor;
};
template <int N>
class EqualBag_SelfRangeCursor;
template <>
class EqualBag_SelfRangeCursor<-1> : public EqualBag_RunCursor<EqualBag_SelfRangeRun> {
  using EqualBag_RunCursor::EqualBag_RunCursor;
};

// What the direct-search strategies share: the source bag, the index and
// group columns.
class EqualBag_Direct {
 public:
  explicit EqualBag_Direct(EqualBag& o)
      : bag(*o.bag->RunTime()), inx(*o.index->RunTime()), grp(*o.group->RunTime()) {}

  Cost GetMaxCost() {
    const Cost own = inx.GetMaxCost();
    if (own.IsTooBig()) return own;
    return own.Add(bag.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    inx.FlagDependencies(flags);
    grp.FlagDependencies(flags);
    bag.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return bag.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return grp.HolderOf(); }

 protected:
  EqualBag_Start Start(const Recno_Ref& key);
  // The source bag's Find from seek; its first element when Inside accepts
  // it, with a cursor of type C over the run.
  template <class C, class Run>
  BagRunTime_Found Seek(const Recno_Ref& group, const Recno_Ref& seek, Level level, const Run& run) {
    BagRunTime_Found found = bag.Find(group, seek);
    level.Absorb(found.first.second);
    const Recno_Ref e = found.first.first;
    if (!e || !run.Inside(e)) {
      delete found.second;
      return BagRunTime_Found(Recno_Level(Recno_Ref(), level), nullptr);
    }
    if (!found.second) return BagRunTime_Found(Recno_Level(e, level), nullptr);
    return BagRunTime_Found(Recno_Level(e, level), new C(*found.second, run));
  }

  BagRunTime_Base& bag;
  ColumnRunTime_Base& inx;
  ColumnRunTime_Base& grp;
};

template <int N>
class EqualBag_Head;
template <>
class EqualBag_Head<-1> : public EqualBag_Direct {
 public:
  explicit EqualBag_Head(EqualBag& o)
      : EqualBag_Direct(o),
        base(*o.bag->Base()->RunTime()),
        tailtype(*o.bag->Base()->TailType()->RunTime()) {}
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);

 private:
  HolderRunTime_Base& base;
  HolderRunTime_Base& tailtype;
};

template <int N>
class EqualBag_Range;
template <>
class EqualBag_Range<-1> : public EqualBag_Direct {
 public:
  explicit EqualBag_Range(EqualBag& o)
      : EqualBag_Direct(o),
        base(*o.bag->Base()->RunTime()),
        headtype(*o.bag->Base()->HeadType()->RunTime()),
        tailtype(*o.bag->Base()->TailType()->RunTime()),
        range(*o.index->TypeOf()->RunTime()) {}
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);

 private:
  HolderRunTime_Base& base;
  HolderRunTime_Base& headtype;
  HolderRunTime_Base& tailtype;
  HolderRunTime_Base& range;  // of the index values (low, high)
};

template <int N>
class EqualBag_SelfRange;
template <>
class EqualBag_SelfRange<-1> : public EqualBag_Direct {
 public:
  explicit EqualBag_SelfRange(EqualBag& o)
      : EqualBag_Direct(o),
        range(*o.index->TypeOf()->RunTime()),
        single(o.index->TypeOf() == o.order->TypeOf()) {}
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);

 private:
  HolderRunTime_Base& range;
  bool single;  // the index value is one element, the range (i, i)
};

template <int N>
class EqualBag_Cursor;

// A walk of the sorted view that ends at the first record whose order value
// is not index; it answers the records' elements.
template <>
class EqualBag_Cursor<-1> : public BagRunTime_Cursor<Recno_Ref>, public BagRunTime_ParcelCallback {
 public:
  Sorter<-1>& categorizer;
  Recno_Ref index;
  Categorizer_PersistentCursor cursor;
  BagRunTime_ParcelCallback* parcel_callback = nullptr;
  // index's packed key, which ends a step over a run with keys.
  PersistentBag_HeadKey indexkey;

  EqualBag_Cursor(Sorter<-1>& categorizer, const Recno_Ref& index, const Categorizer_PersistentCursor& cursor);

  Recno_Level StepNext(const Recno_Ref& start) override;
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    parcel_callback = &callback;
    categorizer.ParcelRest(cursor.cursor, *this);
    parcel_callback = nullptr;
  }
  bool Push(const Recno_Ref& record) override {
    HolderRunTime_Base& pairs = categorizer.DefinitionBase();
    if (!pairs.GetHead(record).Equal(index)) return false;
    return parcel_callback->Push(pairs.GetTail(record));
  }
};

template <int N>
class EqualBag_RunTime;
template <>
class EqualBag_RunTime<-1> {
 public:
  explicit EqualBag_RunTime(EqualBag& o);

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost() { return inx.GetMaxCost().Add(Cost(1)); }
  void FlagDependencies(uint32_t flags) {
    inx.FlagDependencies(flags);
    grp.FlagDependencies(flags);
    categorizer.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return categorizer.DefinitionBag().TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return grp.HolderOf(); }

 private:
  ColumnRunTime_Base& inx;
  ColumnRunTime_Base& grp;
  HolderRunTime_Base& element;
  Sorter<-1>& categorizer;
};

template <>
struct SecondaryBag_Params<-9> {
  typedef EqualBag_Head<-1> Evaluator;
};
template <>
struct SecondaryBag_Params<-29> {
  typedef EqualBag_Range<-1> Evaluator;
};
template <>
struct SecondaryBag_Params<-81> {
  typedef EqualBag_SelfRange<-1> Evaluator;
};
