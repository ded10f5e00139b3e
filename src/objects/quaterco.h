// QuaternaryColumn<R, P1, P2, P3, P4>: the static column whose value is a
// native function of the four operands of its record
// (((first, second), third), fourth).
#pragma once

#include "objects/column.h"
#include "objects/loadtabs.h"

template <class R, class P1, class P2, class P3, class P4>
class QuaternaryColumn : public StaticColumn {
 public:
  typedef Loader_Function<R, P1, P2, P3, P4> Function;

  QuaternaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, Function function,
                   std::string_view name)
      : StaticColumn(name),
        resulttype(resulttype),
        paramtype(paramtype),
        functionname(functionname),
        function(function) {}

  void Run() override;
  Re<Holder> TypeOf() override { return resulttype; }
  Re<Holder> HolderOf() override { return paramtype; }

  Re<Holder> resulttype;
  Re<Holder> paramtype;
  StdString functionname;
  Function function;
};
