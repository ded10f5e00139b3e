// BinaryColumn<R, P1, P2>: the static column whose value is a native
// function of the head and tail of its pair record. Every combination of the
// four basic types is a class; those without a native have no value.
#pragma once

#include "objects/loadtabs.h"
#include "objects/operco.h"

template <class R, class P1, class P2>
class BinaryColumn : public OperatorColumn {
 public:
  typedef Loader_Function<R, P1, P2> Function;

  BinaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, Function function,
               std::string_view name)
      : OperatorColumn(resulttype, paramtype, functionname, name), function(function) {}

  void Run() override;

  Function function;
};
