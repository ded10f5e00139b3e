// IsEmptyColumn, the is-empty column: whether a column's value is null. Its
// fields and load-time answers; its run-time is in runtime/isecolum.
#pragma once

#include "objects/column.h"

class IsEmptyColumn : public Column {
 public:
  IsEmptyColumn(Re<Holder> boolholder, Re<Column> column, std::string_view name)
      : Column(name), boolholder(boolholder), column(column) {}

  Re<Holder> TypeOf() override { return boolholder; }
  bool NotNull() override { return true; }
  bool Static() override { return column->Static(); }
  void DirectlyAccessible2(Column_Set& set) override { column->DirectlyAccessible(set); }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    column->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return column->HolderOf(); }
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Holder> boolholder;
  Re<Column> column;
};
