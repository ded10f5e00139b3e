// LessColumn: whether the head of a pair record is less than its tail. Its
// fields and load-time answers; its run-time is in runtime/lessco.
#pragma once

#include "objects/column.h"

class LessColumn : public StaticColumn {
 public:
  LessColumn(Re<Holder> boolholder, Re<Holder> paramholder, std::string_view name)
      : StaticColumn(name), boolholder(boolholder), paramholder(paramholder) {}

  Re<Holder> TypeOf() override { return boolholder; }
  Re<Holder> HolderOf() override { return paramholder; }
  bool NotNull() override { return true; }
  bool IsLess() override { return true; }
  void Run() override;

  Re<Holder> boolholder;
  Re<Holder> paramholder;
};
