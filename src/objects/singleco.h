// SingletonColumn: every record maps to the one record of a global holder.
#pragma once

#include "objects/column.h"

class SingletonColumn : public StaticColumn {
 public:
  SingletonColumn(Re<Holder> holder, Re<Holder> global, std::string_view name)
      : StaticColumn(name), holder(holder), global(global) {}

  Re<Holder> HolderOf() override { return holder; }
  Re<Holder> TypeOf() override { return global; }
  bool NotNull() override { return true; }
  void Run() override;

  Re<Holder> holder;
  Re<Holder> global;
};
