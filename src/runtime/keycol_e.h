// The key columns' evaluators: the head (tag -51) or the tail (tag -52) of a
// pair record. No record gives no value; the tail of a pair may be null.
// Neither column is reversible.
#pragma once

#include "objects/keycol.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

// Reverse is never asked of a key column; asking is an internal error.
[[noreturn]] void KeyColumn_NoHeadReverse();
[[noreturn]] void KeyColumn_NoTailReverse();

// What both evaluators hold: the component's and the pair holder's run-times.
class KeyColumn_Component {
 public:
  explicit KeyColumn_Component(KeyColumn& o) : type(*o.TypeOf()->RunTime()), holder(*o.holder->RunTime()) {}

  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 protected:
  const HolderRunTime_Base& type;
  HolderRunTime_Base& holder;
};

template <int N>
class KeyColumn_HeadEvaluator;

template <>
class KeyColumn_HeadEvaluator<-1> : public KeyColumn_Component {
 public:
  explicit KeyColumn_HeadEvaluator(KeyColumn& o) : KeyColumn_Component(o) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    return holder.GetHead(record);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { KeyColumn_NoHeadReverse(); }
};

template <int N>
class KeyColumn_TailEvaluator;

template <>
class KeyColumn_TailEvaluator<-1> : public KeyColumn_Component {
 public:
  explicit KeyColumn_TailEvaluator(KeyColumn& o) : KeyColumn_Component(o) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    return holder.GetTail(record);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { KeyColumn_NoTailReverse(); }
};

template <>
struct SecondaryColumn_Params<-51> {
  typedef KeyColumn_HeadEvaluator<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-52> {
  typedef KeyColumn_TailEvaluator<-1> Evaluator;
};
