// SystemViewColumn<R>: a system value of a whole record of a program holder
// with a result of basic type R. Its fields and load-time answers; its
// run-time comes with the built-in functions.
#pragma once

#include "objects/column.h"

template <class R>
class SystemViewColumn : public Column {
 public:
  SystemViewColumn(Re<Holder> holder, Re<Holder> resultholder, std::string_view function, std::string_view name)
      : Column(name), holder(holder), resultholder(resultholder), function(function) {}

  void Run() override { Runnable_NotBuilt("SystemViewColumn", *this); }
  Re<Holder> TypeOf() override { return resultholder; }
  Re<Holder> HolderOf() override { return holder; }

  Re<Holder> holder;
  Re<Holder> resultholder;
  StdString function;
};
