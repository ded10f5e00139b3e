// The project bag's run-time shapes: the static mapping (tag -7), the tail
// projection of single-head pairs (tag -10), the head projection of pairs
// (tag -79), the ephemeral placeholder (tag -80) and the materialised
// projection, a categorizer that keeps each group's distinct non-null
// images in ascending order. ProjectBag_Cursor reads a categorizer's result
// and serves the union bag too.
#pragma once

#include "objects/projecba.h"
#include "runtime/categori.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

// Only the tag -1 specialisation is given.
template <int N>
class ProjectBag_StaticCursor;

// The images of the source cursor's elements, nulls skipped.
template <>
class ProjectBag_StaticCursor<-1> : public BagRunTime_Cursor<Recno_Ref>, public BagRunTime_ParcelCallback {
 public:
  // The function maps each source element to its image.
  ColumnRunTime_Base& function;
  // The source bag's cursor is owned here and deleted with this cursor.
  BagRunTime_Cursor<Recno_Ref>& cursor;
  // Set only while ParcelRest runs, so Push can forward images.
  BagRunTime_ParcelCallback* parcel_callback = nullptr;

  ProjectBag_StaticCursor(ColumnRunTime_Base& function, BagRunTime_Cursor<Recno_Ref>& cursor)
      : function(function), cursor(cursor) {}
  // Because this destructor deletes the source cursor, whoever hands one over must not delete it.
  ~ProjectBag_StaticCursor() override { delete &cursor; }

  Recno_Level StepNext(const Recno_Ref& minimum) override;
  // This cursor registers as the source's callback, so each remaining source element passes
  // through Push and is mapped before it reaches the caller's callback.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    parcel_callback = &callback;
    cursor.ParcelRest(*this);
    parcel_callback = nullptr;
  }
  // GetStatic2 gives no level. A null image is skipped with true; otherwise the outer callback's
  // answer is passed back.
  bool Push(const Recno_Ref& element) override {
    const Recno_Ref image = function.GetStatic2(element, nullptr);
    if (!image) return true;
    return parcel_callback->Push(image);
  }
};

template <int N>
class ProjectBag_Static;

template <>
class ProjectBag_Static<-1> {
 public:
  // The bag is the source bag and the column is the projecting function.
  explicit ProjectBag_Static(ProjectBag& o) : bag(*o.bag->RunTime()), column(*o.function->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost() { return bag.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) {
    bag.FlagDependencies(flags);
    column.FlagDependencies(flags);
  }
  // Elements are the column's images, but they are grouped by the source bag's holder.
  const HolderRunTime_Base& TypeOf() { return column.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  BagRunTime_Base& bag;
  ColumnRunTime_Base& column;
};

template <int N>
class ProjectBag_SingleHeadTailCursor;

// The tails of pairs that share one head.
template <>
class ProjectBag_SingleHeadTailCursor<-1> : public BagRunTime_Cursor<Recno_Ref>,
                                            public BagRunTime_ParcelCallback {
 public:
  // The pair type, used to build seek keys and take heads and tails.
  HolderRunTime_Base& bagtype;
  // The first pair found; its head is joined to each minimum to form the seek.
  Recno_Ref first;
  BagRunTime_Cursor<Recno_Ref>& cursor;
  BagRunTime_ParcelCallback* parcel_callback = nullptr;

  ProjectBag_SingleHeadTailCursor(HolderRunTime_Base& bagtype, const Recno_Ref& first,
                                  BagRunTime_Cursor<Recno_Ref>& cursor)
      : bagtype(bagtype), first(first), cursor(cursor) {}
  ~ProjectBag_SingleHeadTailCursor() override { delete &cursor; }

  // A minimum is a tail, so the seek is (head of first, minimum). Each answer is the tail of the
  // pair reached.
  Recno_Level StepNext(const Recno_Ref& minimum) override {
    const Recno_Level next =
        cursor.StepNext(minimum ? bagtype.CreateBuild(bagtype.GetHead(first), minimum) : Recno_Ref());
    if (!next.first) return next;
    return Recno_Level(bagtype.GetTail(next.first), next.second);
  }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    parcel_callback = &callback;
    cursor.ParcelRest(*this);
    parcel_callback = nullptr;
  }
  // Each pair in the parcel is forwarded as its tail, with no filtering.
  bool Push(const Recno_Ref& element) override { return parcel_callback->Push(bagtype.GetTail(element)); }
};

template <int N>
class ProjectBag_SingleHeadTail;

template <>
class ProjectBag_SingleHeadTail<-1> {
 public:
  // The type is this bag's element type; bagtype is the source's pair type.
  explicit ProjectBag_SingleHeadTail(ProjectBag& o)
      : type(*o.Base()->RunTime()), bagtype(*o.bag->Base()->RunTime()), bag(*o.bag->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost() { return bag.GetMaxCost(); }
  // Only the source bag is flagged; this shape reads no column.
  void FlagDependencies(uint32_t flags) { bag.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  HolderRunTime_Base& type;
  HolderRunTime_Base& bagtype;
  BagRunTime_Base& bag;
};

template <int N>
class ProjectBag_HeadCursor;

// The distinct heads of pairs ordered by head, then tail.
template <>
class ProjectBag_HeadCursor<-1> : public BagRunTime_Cursor<Recno_Ref>, public BagRunTime_ParcelCallback {
 public:
  // The tail type gives the lowest and highest tails that bound the seek keys.
  HolderRunTime_Base& tailtype;
  HolderRunTime_Base& bagtype;
  // The head last answered; it starts as the head Find returned.
  Recno_Ref last;
  BagRunTime_Cursor<Recno_Ref>& cursor;
  BagRunTime_ParcelCallback* parcel_callback = nullptr;

  ProjectBag_HeadCursor(HolderRunTime_Base& tailtype, HolderRunTime_Base& bagtype, const Recno_Ref& last,
                        BagRunTime_Cursor<Recno_Ref>& cursor)
      : tailtype(tailtype), bagtype(bagtype), last(last), cursor(cursor) {}
  ~ProjectBag_HeadCursor() override { delete &cursor; }

  Recno_Level StepNext(const Recno_Ref& minimum) override;
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    parcel_callback = &callback;
    cursor.ParcelRest(*this);
    parcel_callback = nullptr;
  }
  // Pairs come ordered by head, so equal heads are adjacent. For the pairs (a,1), (a,2), (b,1)
  // with last a, only b is pushed.
  bool Push(const Recno_Ref& element) override {
    const Recno_Ref head = bagtype.GetHead(element);
    if (last && head.Equal(last)) return true;
    last = head;
    return parcel_callback->Push(head);
  }
};

template <int N>
class ProjectBag_Head;

template <>
class ProjectBag_Head<-1> {
 public:
  // The tail type comes from the source pair type's TailType.
  explicit ProjectBag_Head(ProjectBag& o)
      : type(*o.Base()->RunTime()),
        tailtype(*o.bag->Base()->TailType()->RunTime()),
        bagtype(*o.bag->Base()->RunTime()),
        bag(*o.bag->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost() { return bag.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { bag.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  HolderRunTime_Base& type;
  HolderRunTime_Base& tailtype;
  HolderRunTime_Base& bagtype;
  BagRunTime_Base& bag;
};

template <int N>
class ProjectBag_Ephemeral;

// A piece of a pattern the loader replaced: no evaluation may reach it.
template <>
class ProjectBag_Ephemeral<-1> {
 public:
  // Only the type and the bag are kept, so cost and dependencies still work though Find always
  // fails.
  explicit ProjectBag_Ephemeral(ProjectBag& o) : type(*o.Base()->RunTime()), bag(*o.bag->RunTime()) {}

  [[noreturn]] BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost() { return bag.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { bag.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  HolderRunTime_Base& type;
  BagRunTime_Base& bag;
};

// Walks the source bag's group and gives each element's image.
class ProjectBag_Definition {
 public:
  BagRunTime_Base& bag;
  ColumnRunTime_Base& function;
  // Set from the negated Sorted flag of the function.
  bool needssort;
  // Set from the negated Unique flag of the function.
  bool needsunique;

  ProjectBag_Definition(BagRunTime_Base& bag, ColumnRunTime_Base& function, bool needssort, bool needsunique)
      : bag(bag), function(function), needssort(needssort), needsunique(needsunique) {}

  bool NeedsSort() { return needssort; }
  bool NeedsUnique() { return needsunique; }
  Categorizer_Found Find(const Recno_Ref& group, const Categorizer_Position& start);
  Categorizer_Step StepNext(Categorizer_Cursor& cursor);
};

// A reader of a categorizer's result group.
class ProjectBag_Cursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  Categorizer_Base& categorizer;
  // The categorizer position this reader walks, holding its group.
  Categorizer_PersistentCursor cursor;

  ProjectBag_Cursor(Categorizer_Base& categorizer, const Categorizer_PersistentCursor& cursor)
      : categorizer(categorizer), cursor(cursor) {}

  // A minimum re-seeks within the cursor's group through the categorizer's Find. A plain step
  // always reports level 1.
  Recno_Level StepNext(const Recno_Ref& minimum) override {
    if (minimum) return categorizer.Find(cursor.cursor.group, minimum, cursor.cursor, false, false);
    return Recno_Level(categorizer.StepNext(cursor.cursor), Level(1));
  }
  // The rest of the group is handed out by the categorizer itself.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    categorizer.ParcelRest(cursor.cursor, callback);
  }
};

// Find on a categorizer's result, with a cursor C when something was found.
template <class C>
BagRunTime_Found ProjectBag_FindCategorized(Categorizer_Base& categorizer, const Recno_Ref& key,
                                            const Recno_Ref& start) {
  Categorizer_PersistentCursor cursor;
  // Find fills the cursor. A C reader is only built when an element was found; otherwise no cursor
  // is returned and the level is passed through.
  const Recno_Level found = categorizer.Find(key, start, cursor.cursor, false, true);
  if (!found.first) return BagRunTime_Found(found, nullptr);
  return BagRunTime_Found(found, new C(categorizer, cursor));
}

template <int N>
class ProjectBag_RunTime;

template <>
class ProjectBag_RunTime<-1> : public Categorizer<ProjectBag_Definition> {
 public:
  explicit ProjectBag_RunTime(ProjectBag& o);

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    return ProjectBag_FindCategorized<ProjectBag_Cursor>(*this, key, start);
  }
  // The result is materialised, so its cost is 1 whatever the source bag's cost.
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t flags) {
    // The flags reach the bag and the function only when SetFlag accepts them.
    if (!SetFlag(flags)) return;
    definition.bag.FlagDependencies(flags);
    definition.function.FlagDependencies(flags);
  }
  // Elements are the function's images, grouped by the source bag's holder.
  const HolderRunTime_Base& TypeOf() { return definition.function.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return definition.bag.HolderOf(); }
};

// These map each tag chosen in Run to its evaluator for SecondaryBag.
template <>
struct SecondaryBag_Params<-7> {
  typedef ProjectBag_Static<-1> Evaluator;
};
template <>
struct SecondaryBag_Params<-10> {
  typedef ProjectBag_SingleHeadTail<-1> Evaluator;
};
template <>
struct SecondaryBag_Params<-79> {
  typedef ProjectBag_Head<-1> Evaluator;
};
template <>
struct SecondaryBag_Params<-80> {
  typedef ProjectBag_Ephemeral<-1> Evaluator;
};
