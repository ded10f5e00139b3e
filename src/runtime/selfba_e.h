// The self bag's strategy and cursor: the group of a record is the record.
#pragma once

#include "objects/selfba.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

template <class T>
class SelfBag_Cursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  const T& type;

  explicit SelfBag_Cursor(const T& type) : type(type) {}

  Recno_Level StepNext(const Recno_Ref&) override { return Recno_Level(Recno_Ref(), Level(1)); }
  void ParcelRest(BagRunTime_ParcelCallback&) override {}
};

template <int N>
class SelfBag_RunTime;

template <>
class SelfBag_RunTime<-1> {
 public:
  explicit SelfBag_RunTime(SelfBag& o) : type(*o.holder->RunTime()) {}

  // A null key gives a null first beside a cursor, unless a start is given.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    if (start && (!key || (start.ref != key.ref && key.FullCompareNN(start) < 0)))
      return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    return BagRunTime_Found(Recno_Level(key, Level(1)), new SelfBag_Cursor<HolderRunTime_Base>(type));
  }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return type; }

 private:
  const HolderRunTime_Base& type;
};
