// The loader's system-column phase (node 70): the class follows from the kinds
// of the parameter and result holders; a kind it cannot bind ends the load.
#include "error/errors.h"
#include "objects/loader.h"
#include "objects/loadkind.h"
#include "objects/loadperi.h"
#include "objects/sysbinco.h"
#include "objects/systemco.h"
#include "objects/sysunaco.h"
#include "objects/sysvieco.h"

namespace {

// Ends the load with ERROR_MISMATCH and the given number. Because it does not return, every kind
// used after a check is one other than LOADER_OTHER.
[[noreturn]] void Refuse(int line) { AssertFail(ERROR_MISMATCH, "objects/loader", line); }

// A pair operand: the result row of the kind table, then the head's column.
constexpr int HEADNOTBASIC[] = {832, 879, 926, 974};
// Indexed by result kind, and for the tail also by head kind. They are read only after those kinds
// passed their checks, so LOADER_OTHER is never used as an index.
constexpr int TAILNOTBASIC[4][4] = {
    {806, 817, 828, 840}, {853, 864, 875, 887}, {900, 911, 922, 934}, {948, 959, 970, 982}};

}  // namespace

Column* Loader_SystemColumn(Re<Holder> parameter, Re<Holder> result, const char* function,
                            std::string_view name) {
  // A global parameter needs no kinds: the period comes from the table without operand, and an
  // unlisted name gets 1.
  if (parameter->Global())
    return new SystemColumn(parameter, result, function, Loader_GetSystemPeriod(function), name);
  Loader_Kind r = Loader_KindOf(*result);
  if (parameter->IsIndexed()) {
    int32_t period = Loader_GetBinaryPeriod(function);
    if (r == LOADER_OTHER) Refuse(939);
    Loader_Kind h = Loader_KindOf(*parameter->HeadType());
    if (h == LOADER_OTHER) Refuse(HEADNOTBASIC[r]);
    Loader_Kind t = Loader_KindOf(*parameter->TailType());
    if (t == LOADER_OTHER) Refuse(TAILNOTBASIC[r][h]);
    // Each nested Loader_WithType turns a runtime kind into a type tag whose ::type picks the
    // template arguments. All three levels return Column*.
    return Loader_WithType(r, [&](auto rt) {
      return Loader_WithType(h, [&](auto ht) {
        return Loader_WithType(t, [&](auto tt) -> Column* {
          using R = typename decltype(rt)::type;
          using H = typename decltype(ht)::type;
          using T = typename decltype(tt)::type;
          return new SystemBinaryColumn<R, H, T>(result, parameter, function, period, name);
        });
      });
    });
  }
  int32_t period = Loader_GetUnaryPeriod(function);
  if (r == LOADER_OTHER) Refuse(783);
  Loader_Kind p = Loader_KindOf(*parameter);
  // A parameter of other kind is not refused; it gives a view column, which takes no period.
  if (p == LOADER_OTHER)
    return Loader_WithType(r, [&](auto rt) -> Column* {
      return new SystemViewColumn<typename decltype(rt)::type>(parameter, result, function, name);
    });
  return Loader_WithType(r, [&](auto rt) {
    return Loader_WithType(p, [&](auto pt) -> Column* {
      using R = typename decltype(rt)::type;
      using P = typename decltype(pt)::type;
      return new SystemUnaryColumn<R, P>(result, parameter, function, period, name);
    });
  });
}
