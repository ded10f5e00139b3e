// UnaryColumn<R, P>: the static column whose value is a native function of
// its record's own value (the parameter holder is a basic holder). Every
// combination of the four basic types is a class; those without a native
// have no value for any record.
#pragma once

#include "objects/column.h"
#include "objects/loadtabs.h"

template <class R, class P>
class UnaryColumn : public StaticColumn {
 public:
  typedef Loader_Function<R, P> Function;

  UnaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, Function function,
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
  StdString functionname;  // the built-in name, kept for reports only
  Function function;
};
