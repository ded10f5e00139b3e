// SystemColumn: a value of the running system without operand, defined on
// the global holder and refreshed by its period. Its run-time (tag -3) is a
// value column of the system function its name selects.
#pragma once

#include "objects/column.h"

class SystemColumn : public Column {
 public:
  SystemColumn(Re<Holder> holder, Re<Holder> naturalholder, std::string_view function, int32_t period,
               std::string_view name)
      : Column(name), holder(holder), naturalholder(naturalholder), function(function), period(period) {}

  void Run() override;
  Re<Holder> TypeOf() override { return naturalholder; }
  Re<Holder> HolderOf() override { return holder; }

  Re<Holder> holder;
  Re<Holder> naturalholder;
  StdString function;
  int32_t period;
};
