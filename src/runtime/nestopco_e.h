// The nested operand evaluator, shared by the operator columns of three or more
// operands (column class C, result R, operands P...): the record nests the
// operands to the left, (((first, second), third), ...), the innermost head
// first. Each kind adds its Reverse, which fails with the kind's own report.
#pragma once

#include <cstddef>
#include <utility>

#include "objects/holder.h"
#include "runtime/opvalue.h"

class Shareable_Values;

template <class C, class R, class... P>
class NestedOperatorColumn_Evaluator {
  static constexpr size_t N = sizeof...(P);
  static_assert(N >= 2);

 public:
  HolderRunTime_Base& result;
  HolderRunTime_Base& parameters;
  typename C::Function function;

  // The operands' run-times are made with the column's, the first one first.
  explicit NestedOperatorColumn_Evaluator(C& o)
      : result(*o.resulttype->RunTime()), parameters(*o.paramtype->RunTime()), function(o.function) {
    Re<Holder> types[N];
    Re<Holder> rest = o.paramtype;
    for (size_t i = N - 1; i > 0; i--) {
      types[i] = rest->TailType();
      rest = rest->HeadType();
    }
    types[0] = rest;
    for (const Re<Holder>& type : types) type->RunTime();
  }

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    Recno_Ref operands[N];
    Recno_Ref rest = record;
    HolderRunTime_Base* holder = &parameters;
    for (size_t i = N - 1; i > 0; i--) {
      Recno_Ref head = holder->GetHead(rest);
      operands[i] = holder->GetTail(rest);
      if (!head || !operands[i]) return Recno_Ref();
      rest = head;
      if (i > 1) holder = holder->HeadHolder();
    }
    operands[0] = rest;
    return Call(operands, std::index_sequence_for<P...>());
  }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return result; }
  const HolderRunTime_Base& HolderOf() { return parameters; }

 private:
  template <size_t... I>
  Recno_Ref Call(const Recno_Ref (&operands)[N], std::index_sequence<I...>) {
    return OperatorColumn_Result<R>(result, function(OperatorColumn_Operand<P>(operands[I])...));
  }
};
