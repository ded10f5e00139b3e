// The loader's system columns (node 70): the class follows from the kinds of
// the parameter and result holders; a kind it cannot bind ends the load.
#include "error/errors.h"
#include "objects/loader.h"
#include "objects/loadperi.h"
#include "objects/sysbinco.h"
#include "objects/systemco.h"
#include "objects/sysunaco.h"
#include "objects/sysvieco.h"
#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"

namespace {

enum Kind { NUMBER, STRING, NATURAL, BOOL, OTHER };

// The basic kind of a holder, asked in this order.
Kind KindOf(Holder& holder) {
  if (holder.IsNumber()) return NUMBER;
  if (holder.IsString()) return STRING;
  if (holder.IsNatural()) return NATURAL;
  if (holder.IsBool()) return BOOL;
  return OTHER;
}

template <class T>
struct Type {
  using type = T;
};

// Calls make with the value type of a basic kind.
template <class F>
Column* WithType(Kind kind, F make) {
  switch (kind) {
    case NUMBER:
      return make(Type<Number>());
    case STRING:
      return make(Type<String>());
    case NATURAL:
      return make(Type<Natural>());
    default:
      return make(Type<bool>());
  }
}

[[noreturn]] void Refuse(int line) { AssertFail(ERROR_MISMATCH, "objects/loader", line); }

// A pair operand: the result row of the kind table, then the head's column.
constexpr int HEADNOTBASIC[] = {832, 879, 926, 974};
constexpr int TAILNOTBASIC[4][4] = {
    {806, 817, 828, 840}, {853, 864, 875, 887}, {900, 911, 922, 934}, {948, 959, 970, 982}};

}  // namespace

Column* Loader_SystemColumn(Re<Holder> parameter, Re<Holder> result, const char* function,
                            std::string_view name) {
  if (parameter->Global())
    return new SystemColumn(parameter, result, function, Loader_GetSystemPeriod(function), name);
  Kind r = KindOf(*result);
  if (parameter->IsIndexed()) {
    int32_t period = Loader_GetBinaryPeriod(function);
    if (r == OTHER) Refuse(939);
    Kind h = KindOf(*parameter->HeadType());
    if (h == OTHER) Refuse(HEADNOTBASIC[r]);
    Kind t = KindOf(*parameter->TailType());
    if (t == OTHER) Refuse(TAILNOTBASIC[r][h]);
    return WithType(r, [&](auto rt) {
      return WithType(h, [&](auto ht) {
        return WithType(t, [&](auto tt) -> Column* {
          using R = typename decltype(rt)::type;
          using H = typename decltype(ht)::type;
          using T = typename decltype(tt)::type;
          return new SystemBinaryColumn<R, H, T>(result, parameter, function, period, name);
        });
      });
    });
  }
  int32_t period = Loader_GetUnaryPeriod(function);
  if (r == OTHER) Refuse(783);
  Kind p = KindOf(*parameter);
  if (p == OTHER)
    return WithType(r, [&](auto rt) -> Column* {
      return new SystemViewColumn<typename decltype(rt)::type>(parameter, result, function, name);
    });
  return WithType(r, [&](auto rt) {
    return WithType(p, [&](auto pt) -> Column* {
      using R = typename decltype(rt)::type;
      using P = typename decltype(pt)::type;
      return new SystemUnaryColumn<R, P>(result, parameter, function, period, name);
    });
  });
}
