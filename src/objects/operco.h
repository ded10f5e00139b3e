// OperatorColumn: what the unary, binary, ternary and quaternary operator
// columns share: the result and parameter holders and the built-in name.
// Each kind adds its native function, typed by its own signature.
#pragma once

#include "objects/column.h"

class OperatorColumn : public StaticColumn {
 public:
  OperatorColumn(Re<Holder> resulttype, Re<Holder> paramtype, const char* functionname, std::string_view name)
      : StaticColumn(name), resulttype(resulttype), paramtype(paramtype), functionname(functionname) {}

  Re<Holder> TypeOf() override { return resulttype; }
  Re<Holder> HolderOf() override { return paramtype; }

  Re<Holder> resulttype;
  Re<Holder> paramtype;
  StdString functionname;  // the built-in name, kept for reports only
};
