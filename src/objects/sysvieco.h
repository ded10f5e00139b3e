// SystemViewColumn<R>: a system value of a whole record of a program holder
// with a result of basic type R. Its run-time calls the native its name
// selects at every evaluation (a Number result has none: no value).
#pragma once

#include "objects/column.h"

template <class R>
class SystemViewColumn : public Column {
 public:
  SystemViewColumn(Re<Holder> holder, Re<Holder> resultholder, std::string_view function,
                   std::string_view name)
      : Column(name), holder(holder), resultholder(resultholder), function(function) {}

  void Run() override;
  Re<Holder> TypeOf() override { return resultholder; }
  Re<Holder> HolderOf() override { return holder; }

  Re<Holder> holder;
  Re<Holder> resultholder;
  StdString function;
};
