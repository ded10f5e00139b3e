// The nest bag's strategy (tag -5) and cursor: the pairs (key, element) for
// the elements of the source bag's group at the key. Starts are pairs: a
// start whose head lies before the key starts at the group's first element,
// one whose head lies after it ends the walk.
#pragma once

#include "objects/nestba.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

template <int N>
class NestBag_Cursor;

// Wraps the source bag's cursor over one group and turns each element it yields into the pair
// (group, element) built by the pair holder. It owns the wrapped cursor and deletes it when
// destroyed, so Find must hand over a heap-allocated one.
template <>
class NestBag_Cursor<-1> : public BagRunTime_Cursor<Recno_Ref>, public BagRunTime_ParcelCallback {
 public:
  HolderRunTime_Base& type;
  const HolderRunTime_Base& sourcetype;
  Recno_Ref group;
  BagRunTime_Cursor<Recno_Ref>& cursor;
  // Set only while ParcelRest runs, so that Push can forward each element, paired with the group,
  // to the caller's callback.
  BagRunTime_ParcelCallback* parcel_callback = nullptr;

  NestBag_Cursor(HolderRunTime_Base& type, const HolderRunTime_Base& sourcetype, const Recno_Ref& group,
                 BagRunTime_Cursor<Recno_Ref>& cursor)
      : type(type), sourcetype(sourcetype), group(group), cursor(cursor) {}
  ~NestBag_Cursor() override { delete &cursor; }

  // A start whose head equals the group resumes the source cursor at the start's tail; a head
  // before the group leaves s null, which asks the source for its first element.
  Recno_Level StepNext(const Recno_Ref& start) override {
    Recno_Ref s;
    if (start) {
      const Recno_Ref head = type.GetHead(start);
      if (!head.Equal(group)) {
        if (group.FullCompareNN(head) < 0) return Recno_Level(Recno_Ref(), Level(1));
      } else {
        s = type.GetTail(start);
      }
    }
    const Recno_Level next = cursor.StepNext(s);
    if (!next.first) return next;
    return Recno_Level(type.CreateBuild(group, next.first), next.second);
  }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    parcel_callback = &callback;
    // The source cursor parcels its rest through this object's Push, one element at a time, and
    // the callback is cleared once it is done.
    cursor.ParcelRest(*this);
    parcel_callback = nullptr;
  }
  bool Push(const Recno_Ref& element) override {
    return parcel_callback->Push(type.CreateBuild(group, element));
  }
};

template <int N>
class NestBag_RunTime;

template <>
class NestBag_RunTime<-1> {
 public:
  explicit NestBag_RunTime(NestBag& o) : type(*o.base->RunTime()), source(*o.source->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    Recno_Ref s;
    if (start) {
      const Recno_Ref head = type.GetHead(start);
      if (head.Equal(key))
        s = type.GetTail(start);
      else if (key.FullCompareNN(head) < 0)
        return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    }
    // Same start rule as StepNext: a head equal to key resumes at its tail, and a head after key
    // gives the empty answer at level 1.
    BagRunTime_Found found = source.Find(key, s);
    if (!found.first.first) {
      // An empty answer deletes any cursor the source made and keeps the source's level.
      delete found.second;
      return BagRunTime_Found(found.first, nullptr);
    }
    Recno_Ref pair = type.CreateBuild(key, found.first.first);
    if (!found.second) return BagRunTime_Found(Recno_Level(pair, found.first.second), nullptr);
    // The new cursor takes over found.second, deletes it later and pairs each later element with
    // key.
    return BagRunTime_Found(Recno_Level(pair, found.first.second),
                            new NestBag_Cursor<-1>(type, source.TypeOf(), key, *found.second));
  }
  Cost GetMaxCost() { return source.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { source.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return source.HolderOf(); }

 private:
  HolderRunTime_Base& type;
  BagRunTime_Base& source;
};

template <>
struct SecondaryBag_Params<-5> {
  typedef NestBag_RunTime<-1> Evaluator;
};
