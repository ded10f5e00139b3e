// The unary operator columns' evaluator: the native of the record's own
// value. Ten signatures have a native and a tag of their own (-57 to -66);
// the other six are null columns (tag -54).
#pragma once

#include "objects/unaryco.h"
#include "runtime/nulcolum_e.h"
#include "runtime/opvalue.h"

template <class R, class P, int N>
class UnaryColumn_Evaluator;

template <class R, class P>
class UnaryColumn_Evaluator<R, P, -1> {
 public:
  HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
  typename UnaryColumn<R, P>::Function function;

  explicit UnaryColumn_Evaluator(UnaryColumn<R, P>& o)
      : type(*o.resulttype->RunTime()), holder(*o.paramtype->RunTime()), function(o.function) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    return OperatorColumn_Result<R>(type, function(OperatorColumn_Operand<P>(record)));
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { OperatorColumn_NoReverse("runtime/unaryco_e", 32); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

// The tag of UnaryColumn<R, P>.
template <class R, class P>
constexpr int UnaryColumn_Tag = -54;

#define UNARYCOLUMN_TAG(tag, R, P)                     \
  template <>                                          \
  constexpr int UnaryColumn_Tag<R, P> = tag;           \
  template <>                                          \
  struct SecondaryColumn_Params<tag> {                 \
    typedef UnaryColumn_Evaluator<R, P, -1> Evaluator; \
  };
UNARYCOLUMN_TAG(-57, Number, Number)
UNARYCOLUMN_TAG(-58, Number, String)
UNARYCOLUMN_TAG(-59, Number, Natural)
UNARYCOLUMN_TAG(-60, String, Natural)
UNARYCOLUMN_TAG(-61, String, String)
UNARYCOLUMN_TAG(-62, String, Number)
UNARYCOLUMN_TAG(-63, Natural, String)
UNARYCOLUMN_TAG(-64, Natural, Natural)
UNARYCOLUMN_TAG(-65, Natural, Number)
UNARYCOLUMN_TAG(-66, bool, bool)
#undef UNARYCOLUMN_TAG
