// The class choice of operator columns: a basic parameter holder gives a
// unary column, a pair of basic holders a binary one, and three nested
// shapes the ternary and quaternary columns; each takes its native from the
// name table of its signature, or the signature's placeholder. Any other
// shape gives a null column after a warning.
#include "objects/loadmake.h"

#include "error/errors.h"
#include "objects/binaryco.h"
#include "objects/concolum.h"
#include "objects/loadkind.h"
#include "objects/nulcolum.h"
#include "objects/quaterco.h"
#include "objects/ternarco.h"
#include "objects/unaryco.h"

namespace {

// The native of a signature: its table's choice, else the placeholder.
template <class R, class... P>
Loader_Function<R, P...> TableNative(const char* name) {
  // Since the test is if constexpr, only the chosen branch is compiled, so signatures without a
  // table compile without one; the placeholder is unary for one parameter and binary for more.
  if constexpr (Loader_Table<R, P...>::exists)
    return Loader_Table<R, P...>::Get(name);
  else if constexpr (sizeof...(P) == 1)
    return &Loader_DummyUnary<R, P...>::Get;
  else
    return &Loader_DummyBinary<R, P...>::Get;
}

bool IsPair(Holder& h) { return h.IsIndexed(); }

}  // namespace

Column* Loader_MakeOperatorColumn(Holder& parameter, Holder& result, const char* function,
                                  std::string_view nodename) {
  // Loader_WithType is called below only with basic kinds, never with LOADER_OTHER, so its bool
  // fallback is never reached from here.
  Loader_Kind r = Loader_KindOf(result);
  Loader_Kind d = Loader_KindOf(parameter);
  Re<Holder> rh(result), dh(parameter);
  if (r != LOADER_OTHER && d != LOADER_OTHER) {
    return Loader_WithType(r, [&](auto rt) {
      typedef typename decltype(rt)::type R;
      return Loader_WithType(d, [&](auto pt) -> Column* {
        typedef typename decltype(pt)::type P;
        // E.g. a number result on a string parameter makes a UnaryColumn<Number, String>.
        return new UnaryColumn<R, P>(rh, dh, function, TableNative<R, P>(function), nodename);
      });
    });
  }
  // The parameter is a pair; its head and tail kinds choose the binary column or, if they are not
  // both basic, one of the nested shapes.
  if (r != LOADER_OTHER && IsPair(parameter)) {
    Holder& head = *parameter.HeadType();
    Holder& tail = *parameter.TailType();
    Loader_Kind h = Loader_KindOf(head);
    Loader_Kind t = Loader_KindOf(tail);
    if (h != LOADER_OTHER && t != LOADER_OTHER) {
      return Loader_WithType(r, [&](auto rt) {
        typedef typename decltype(rt)::type R;
        return Loader_WithType(h, [&](auto p1) {
          typedef typename decltype(p1)::type P1;
          return Loader_WithType(t, [&](auto p2) -> Column* {
            typedef typename decltype(p2)::type P2;
            // E.g. a bool result on a pair (number, natural) makes a BinaryColumn<bool, Number,
            // Natural>.
            return new BinaryColumn<R, P1, P2>(rh, dh, function, TableNative<R, P1, P2>(function), nodename);
          });
        });
      });
    }
    // The nested shapes need a tail that is natural and a head that is itself a pair ending in
    // natural, i.e. ((x, natural), natural).
    if (h == LOADER_OTHER && t == LOADER_NATURAL && IsPair(head) &&
        Loader_KindOf(*head.TailType()) == LOADER_NATURAL) {
      Holder& inner = *head.HeadType();
      // Shape ((string, natural), natural) with a string result picks the ternary column; any
      // other result falls through to the null column.
      if (r == LOADER_STRING && Loader_KindOf(inner) == LOADER_STRING)
        return new TernaryColumn<String, String, Natural, Natural>(
            rh, dh, function, Loader_GetFunctionSSUU(function), nodename);
      // Shape (((string, string), natural), natural) picks a quaternary column, but only for a
      // string or natural result.
      if ((r == LOADER_STRING || r == LOADER_NATURAL) && IsPair(inner) &&
          Loader_KindOf(*inner.HeadType()) == LOADER_STRING &&
          Loader_KindOf(*inner.TailType()) == LOADER_STRING) {
        if (r == LOADER_STRING)
          return new QuaternaryColumn<String, String, String, Natural, Natural>(
              rh, dh, function, Loader_GetFunctionSSSUU(function), nodename);
        return new QuaternaryColumn<Natural, String, String, Natural, Natural>(
            rh, dh, function, Loader_GetFunctionUSSUU(function), nodename);
      }
    }
  }
  WriteWarning("System column of unknown type: %s, using NullColumn instead", function);
  // The null column is given the parameter holder first, then the result holder, the reverse of
  // this function's argument order.
  return new NullColumn(dh, rh, nodename);
}

Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, bool value, std::string_view nodename) {
  return new ConstantColumn<bool>(Re<Holder>(holder), Re<Holder>(type), value, nodename);
}

Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, Natural value, std::string_view nodename) {
  return new ConstantColumn<Natural>(Re<Holder>(holder), Re<Holder>(type), value, nodename);
}

Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, Number value, std::string_view nodename) {
  return new ConstantColumn<Number>(Re<Holder>(holder), Re<Holder>(type), value, nodename);
}

// The whole operand, NUL bytes included.
Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, const StdString& value,
                                  std::string_view nodename) {
  return new ConstantColumn<String>(Re<Holder>(holder), Re<Holder>(type), value, nodename);
}

Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, const char* value,
                                  std::string_view nodename) {
  // Forwards to the StdString overload, so every string constant is built in one place.
  return Loader_MakeConstantColumn(holder, type, StdString(value), nodename);
}
