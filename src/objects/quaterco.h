// QuaternaryColumn<R, P1, P2, P3, P4>: the static column whose value is a
// native function of the four operands of its record
// (((first, second), third), fourth).
#pragma once

#include "objects/loadtabs.h"
#include "objects/operco.h"

template <class R, class P1, class P2, class P3, class P4>
class QuaternaryColumn : public OperatorColumn {
 public:
  typedef Loader_Function<R, P1, P2, P3, P4> Function;

  QuaternaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, Function function,
                   std::string_view name)
      : OperatorColumn(resulttype, paramtype, functionname, name), function(function) {}

  void Run() override;

  Function function;
};
