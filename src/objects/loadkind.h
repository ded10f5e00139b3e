// The loader's basic value kinds: which of number, string, natural and bool
// a holder is, and the call of a column maker with that kind's value type,
// shared by the makers of operator and system columns.
#pragma once

#include "objects/column.h"
#include "objects/holder.h"
#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"

// The basic kinds, asked in this order; the order also numbers the rows of
// the loader's tables of refusals.
enum Loader_Kind { LOADER_NUMBER, LOADER_STRING, LOADER_NATURAL, LOADER_BOOL, LOADER_OTHER };

inline Loader_Kind Loader_KindOf(Holder& holder) {
  if (holder.IsNumber()) return LOADER_NUMBER;
  if (holder.IsString()) return LOADER_STRING;
  if (holder.IsNatural()) return LOADER_NATURAL;
  if (holder.IsBool()) return LOADER_BOOL;
  return LOADER_OTHER;
}

// The tag that carries a value type into a generic lambda.
template <class T>
struct Loader_Type {
  using type = T;
};

// Calls make with the value type of a basic kind (bool for any other).
template <class F>
Column* Loader_WithType(Loader_Kind kind, F make) {
  switch (kind) {
    case LOADER_NUMBER:
      return make(Loader_Type<Number>());
    case LOADER_STRING:
      return make(Loader_Type<String>());
    case LOADER_NATURAL:
      return make(Loader_Type<Natural>());
    default:
      return make(Loader_Type<bool>());
  }
}
