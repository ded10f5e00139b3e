// SelfColumn: the column whose value is the record itself.
#pragma once

#include "objects/column.h"

// Each record maps to itself, so the value holder equals the record holder and every property
// answer below is true.
class SelfColumn : public StaticColumn {
 public:
  SelfColumn(Re<Holder> holder, std::string_view name) : StaticColumn(name), holder(holder) {}

  Re<Holder> HolderOf() override { return holder; }
  Re<Holder> TypeOf() override { return holder; }
  bool NotNull() override { return true; }
  bool Unique() override { return true; }
  bool Sorted() override { return true; }
  bool Reversible() override { return true; }
  bool IsSelf() override { return true; }
  void Run() override;

  // Serves as both the holder the column is defined on and the holder of its values.
  Re<Holder> holder;
};
