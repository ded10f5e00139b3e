// SystemUnaryColumn<R, P>: a system value of one operand of basic type P
// (bool, Natural, Number or String) with a result of basic type R. Its
// fields and load-time answers; its run-time comes with the built-in
// functions.
#pragma once

#include "objects/column.h"

template <class R, class P>
class SystemUnaryColumn : public Column {
 public:
  SystemUnaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, std::string_view function, int32_t period,
                    std::string_view name)
      : Column(name), resulttype(resulttype), paramtype(paramtype), function(function), period(period) {}

  void Run() override { Runnable_NotBuilt("SystemUnaryColumn", *this); }
  Re<Holder> TypeOf() override { return resulttype; }
  Re<Holder> HolderOf() override { return paramtype; }

  Re<Holder> resulttype;
  Re<Holder> paramtype;
  StdString function;
  int32_t period;
};
