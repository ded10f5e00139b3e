// UnaryColumn<R, P>: the static column whose value is a native function of
// its record's own value (the parameter holder is a basic holder). Every
// combination of the four basic types is a class; those without a native
// have no value for any record.
#pragma once

#include "objects/loadtabs.h"
#include "objects/operco.h"

template <class R, class P>
class UnaryColumn : public OperatorColumn {
 public:
  typedef Loader_Function<R, P> Function;

  UnaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, Function function,
              std::string_view name)
      : OperatorColumn(resulttype, paramtype, functionname, name), function(function) {}

  void Run() override;

  Function function;
};
