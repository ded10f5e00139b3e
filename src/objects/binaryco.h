// BinaryColumn<R, P1, P2>: the static column whose value is a native
// function of the head and tail of its pair record. Every combination of the
// four basic types is a class; those without a native have no value.
#pragma once

#include "objects/column.h"
#include "objects/loadtabs.h"

template <class R, class P1, class P2>
class BinaryColumn : public StaticColumn {
 public:
  typedef Loader_Function<R, P1, P2> Function;

  BinaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, Function function,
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
