// The constant bag's strategy (tag -2) and cursor: the naturals 1 to the
// count column's value for the key, made on demand.
#pragma once

#include "objects/conbag.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

template <int N>
class ConstantBag_Cursor;

template <>
class ConstantBag_Cursor<-1> : public BagRunTime_Cursor<Recno_Ref> {
 public:
  HolderRunTime_Base& type;
  // count is the highest natural handed out, pos the last one produced and initpos the first.
  uint32_t count;
  uint32_t pos;
  uint32_t initpos;

  ConstantBag_Cursor(HolderRunTime_Base& type, uint32_t count, uint32_t pos)
      : type(type), count(count), pos(pos), initpos(pos) {}

  // With a start, the cursor jumps to that natural; otherwise it moves one on. A result of 0 or
  // one past count ends the walk: with count 3 and pos 3, the next pos is 4, which gives null at
  // level 1.
  Recno_Level StepNext(const Recno_Ref& start) override {
    pos = start ? start->GetNatural() : pos + 1;
    if (pos > count || pos == 0) return Recno_Level(Recno_Ref(), Level(1));
    return Recno_Level(type.CreateNatural(pos), Level(1));
  }
  // The rest is handed out by striding the distance walked so far. With initpos 1 and pos 2 the
  // stride is 2, so 4, 6, … up to count are pushed, stopping when the callback refuses. The 64-bit
  // p does not wrap near the 32-bit top.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    const uint64_t stride = uint64_t(pos) - initpos + 1;
    for (uint64_t p = pos + stride; p <= count; p += stride)
      if (!callback.Push(type.CreateNatural(Natural(p)))) return;
  }
};

template <int N>
class ConstantBag_RunTime;

template <>
class ConstantBag_RunTime<-1> {
 public:
  explicit ConstantBag_RunTime(ConstantBag& o) : type(*o.Base()->RunTime()), count(*o.count->RunTime()) {}

  // The count column for the key, read without shared values, sets the size; a null count means
  // size 0. With no start and count 5, the result is natural 1 and a cursor over 1 to 5; start 7
  // with count 5 gives null at the count's level.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    const uint32_t pos = start ? start->GetNatural() : 1;
    const Recno_Level n = count.Get2(key, nullptr);
    const uint32_t size = n.first ? n.first->GetNatural() : 0;
    // A start at natural 0 begins with 1: there is no element 0.
    const uint32_t first = pos == 0 ? 1 : pos;
    if (size < first) return BagRunTime_Found(Recno_Level(Recno_Ref(), n.second), nullptr);
    return BagRunTime_Found(Recno_Level(type.CreateNatural(first), n.second),
                            new ConstantBag_Cursor<-1>(type, size, first));
  }
  // The bag costs only what reading its count column costs.
  Cost GetMaxCost() { return count.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { count.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return count.HolderOf(); }

 private:
  HolderRunTime_Base& type;
  ColumnRunTime_Base& count;
};

template <>
struct SecondaryBag_Params<-2> {
  typedef ConstantBag_RunTime<-1> Evaluator;
};
