// The binary operator columns' evaluator: the native of the head's and the
// tail's values, kept per parameter record in the record value cache until
// the cache is next emptied. Twelve signatures have a native and a tag of
// their own (-34 to -45); the other 52 are null columns (tag -54).
#pragma once

#include "objects/binaryco.h"
#include "runtime/nulcolum_e.h"
#include "runtime/opvalue.h"
#include "type/recnoval.h"

// Only the N = -1 specialization below is defined; the tags' evaluators all name it.
template <class R, class P1, class P2, int N>
class BinaryColumn_Evaluator;

template <class R, class P1, class P2>
class BinaryColumn_Evaluator<R, P1, P2, -1> {
 public:
  HolderRunTime_Base& result;
  HolderRunTime_Base& parameters;
  const HolderRunTime_Base& parameter1;
  const HolderRunTime_Base& parameter2;
  typename BinaryColumn<R, P1, P2>::Function function;
  // Holds each parameter record's computed result until the record value cache is emptied.
  Recno_ValueUser cache;

  explicit BinaryColumn_Evaluator(BinaryColumn<R, P1, P2>& o)
      : result(*o.resulttype->RunTime()),
        parameters(*o.paramtype->RunTime()),
        parameter1(*o.paramtype->HeadType()->RunTime()),
        parameter2(*o.paramtype->TailType()->RunTime()),
        function(o.function) {}

  // A null parameter record gives a null result without touching the cache.
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    if (!record) return Recno_Ref();
    Recno_ValueGetter getter(cache, record);
    Level level;
    Recno_Value kept = getter.GetValue(level);
    // A result already kept for this record is returned without calling the function again.
    if (!kept.IsNone()) return Recno_Ref(kept.GetRecno());
    Recno_Ref value = Compute(record);
    // A null result is stored as Code(0) rather than as an object; the value is kept at level 1.
    getter.ReplaceValue(value ? Recno_Value::Object(value.ref) : Recno_Value::Code(0), 0, Level(1));
    return value;
  }
  // These columns cannot be reversed, so any Reverse is refused.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { OperatorColumn_NoReverse("runtime/binaryco_e", 75); }
  // Nothing is flagged for dependencies.
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return result; }
  // The column is held by the pair holder of its two parameters, whose head and tail are the
  // operands.
  const HolderRunTime_Base& HolderOf() { return parameters; }

 private:
  Recno_Ref Compute(const Recno_Ref& record) {
    Recno_Ref a = parameters.GetHead(record);
    Recno_Ref b = parameters.GetTail(record);
    // A missing head or tail gives a null result, and the function is not called.
    if (!a || !b) return Recno_Ref();
    return OperatorColumn_Result<R>(result,
                                    function(OperatorColumn_Operand<P1>(a), OperatorColumn_Operand<P2>(b)));
  }
};

// The tag of BinaryColumn<R, P1, P2>.
template <class R, class P1, class P2>
constexpr int BinaryColumn_Tag = -54;

// For one signature, sets its tag and names the -1 evaluator as the evaluator of that tag; a
// signature never passed to it keeps -54. For example, BinaryColumn<Number, Number, Number> gets
// tag -34, and tag -34 evaluates with BinaryColumn_Evaluator<Number, Number, Number, -1>.
#define BINARYCOLUMN_TAG(tag, R, P1, P2)                     \
  template <>                                                \
  constexpr int BinaryColumn_Tag<R, P1, P2> = tag;           \
  template <>                                                \
  struct SecondaryColumn_Params<tag> {                       \
    typedef BinaryColumn_Evaluator<R, P1, P2, -1> Evaluator; \
  };
// The twelve signatures with a tag of their own, one per line, in the order of their tags.
BINARYCOLUMN_TAG(-34, Number, Number, Number)
BINARYCOLUMN_TAG(-35, Number, String, String)
BINARYCOLUMN_TAG(-36, String, String, Natural)
BINARYCOLUMN_TAG(-37, String, String, String)
BINARYCOLUMN_TAG(-38, String, Number, String)
BINARYCOLUMN_TAG(-39, String, String, Number)
BINARYCOLUMN_TAG(-40, Natural, Natural, Natural)
BINARYCOLUMN_TAG(-41, Natural, String, String)
BINARYCOLUMN_TAG(-42, Natural, String, Natural)
BINARYCOLUMN_TAG(-43, bool, String, String)
BINARYCOLUMN_TAG(-44, bool, Number, Number)
BINARYCOLUMN_TAG(-45, bool, bool, bool)
#undef BINARYCOLUMN_TAG
