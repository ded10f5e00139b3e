// The constant column's evaluator (tags -46 to -49): the literal's record,
// made afresh on every request from the kept copy of the literal; the
// reverse is the global record of the column's holder.
#pragma once

#include "objects/concolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <class T, int N>
class ConstantColumn_Evaluator;

template <class T>
class ConstantColumn_Evaluator<T, -1> {
 public:
  HolderRunTime_Base& holder;
  HolderRunTime_Base& type;
  // A kept copy of the literal. A fresh record is made from it on every request, so no record is
  // held between calls.
  const typename ConstantColumn<T>::Constant constant;

  explicit ConstantColumn_Evaluator(ConstantColumn<T>& o)
      : holder(*o.holder->RunTime()), type(*o.typeholder->RunTime()), constant(o.constant) {}

  // The Create call is picked at compile time for bool, Natural and Number. Any other T, in
  // practice String, is copied with its length narrowed to 32 bits.
  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) {
    if constexpr (std::is_same_v<T, bool>)
      return type.CreateBool(constant);
    else if constexpr (std::is_same_v<T, Natural>)
      return type.CreateNatural(constant);
    else if constexpr (std::is_same_v<T, Number>)
      return type.CreateNumber(constant);
    else
      return type.CreateString(String(constant.data(), uint32_t(constant.size())));
  }
  // The value and the after flag are ignored: a constant always comes from the holder's global
  // record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return holder.CreateGlobal(); }
  // A constant reads no other run-time, so dependency flags stop here.
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

// Each tag maps to one evaluator specialisation. ConstantColumn_Tag below picks the tag, sending
// any T other than bool, Natural and String to -49.
template <>
struct SecondaryColumn_Params<-46> {
  typedef ConstantColumn_Evaluator<bool, -1> Evaluator;
};
template <>
struct SecondaryColumn_Params<-47> {
  typedef ConstantColumn_Evaluator<Natural, -1> Evaluator;
};
template <>
struct SecondaryColumn_Params<-48> {
  typedef ConstantColumn_Evaluator<String, -1> Evaluator;
};
template <>
struct SecondaryColumn_Params<-49> {
  typedef ConstantColumn_Evaluator<Number, -1> Evaluator;
};

// The tag of ConstantColumn<T>.
template <class T>
constexpr int ConstantColumn_Tag = std::is_same_v<T, bool>      ? -46
                                   : std::is_same_v<T, Natural> ? -47
                                   : std::is_same_v<T, String>  ? -48
                                                                : -49;
