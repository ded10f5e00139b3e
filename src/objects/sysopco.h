// SystemOperandColumn: what the system values with operands share: the
// result and parameter holders, the built-in name and the refresh period.
// The unary and binary kinds differ only in their operand types.
#pragma once

#include "objects/column.h"

class SystemOperandColumn : public Column {
 public:
  SystemOperandColumn(Re<Holder> resulttype, Re<Holder> paramtype, std::string_view function, int32_t period,
                      std::string_view name)
      : Column(name), resulttype(resulttype), paramtype(paramtype), function(function), period(period) {}

  Re<Holder> TypeOf() override { return resulttype; }
  Re<Holder> HolderOf() override { return paramtype; }

  Re<Holder> resulttype;
  Re<Holder> paramtype;
  StdString function;
  int32_t period;
};
