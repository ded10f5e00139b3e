// SystemBinaryColumn<R, P1, P2>: a system value of the head (P1) and tail
// (P2) of a pair record, each a basic type, with a result of basic type R.
// Its fields and load-time answers; its run-time comes with the built-in
// functions.
#pragma once

#include "objects/column.h"

template <class R, class P1, class P2>
class SystemBinaryColumn : public Column {
 public:
  SystemBinaryColumn(Re<Holder> resulttype, Re<Holder> paramtype, std::string_view function, int32_t period,
                     std::string_view name)
      : Column(name), resulttype(resulttype), paramtype(paramtype), function(function), period(period) {}

  void Run() override { Runnable_NotBuilt("SystemBinaryColumn", *this); }
  Re<Holder> TypeOf() override { return resulttype; }
  Re<Holder> HolderOf() override { return paramtype; }

  Re<Holder> resulttype;
  Re<Holder> paramtype;
  StdString function;
  int32_t period;
};
