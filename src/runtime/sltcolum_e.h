// The select column's evaluator (tag -26): the pair of the head's and the
// tail's values; the tail is not read while the head has no value, and not
// started once the time slice is over.
#pragma once

#include "objects/sltcolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class SelectColumn_Prototype;

template <>
class SelectColumn_Prototype<-1> {
 public:
  HolderRunTime_Base& type;  // the index holder's run-time
  ColumnRunTime_Base& head;
  ColumnRunTime_Base& tail;
  bool reversehead;  // reverse through the head rather than the tail

  SelectColumn_Prototype(SelectColumn& o, const Object_Context& context)
      : type(*o.index->RunTime()),
        head(*o.head->RunTime(context)),
        tail(*o.tail->RunTime(context)),
        reversehead(o.head->Reversible()) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level h = head.Get2(record, shared);
    if (!h.first) return Recno_Level(Recno_Ref(), h.second);
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    Recno_Level t = tail.Get2(record, shared);
    h.second.Absorb(t.second);
    if (!t.first) return Recno_Level(Recno_Ref(), h.second);
    return Recno_Level(type.CreateBuild(h.first, t.first), h.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref h = head.GetStatic2(record, shared);
    if (!h) return Recno_Ref();
    Recno_Ref t = tail.GetStatic2(record, shared);
    if (!t) return Recno_Ref();
    return type.CreateBuild(h, t);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) {
    if (reversehead) return head.Reverse(type.GetHead(value), after);
    return tail.Reverse(type.GetTail(value), after);
  }
  Cost GetMaxCost() {
    Cost h = head.GetMaxCost();
    if (h.Value() > SecondaryColumn_CHEAP) return h;
    return h.Add(tail.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    head.FlagDependencies(flags);
    tail.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return head.HolderOf(); }
};

template <>
struct SecondaryColumn_Params<-26> {
  typedef SelectColumn_Prototype<-1> Evaluator;
};
