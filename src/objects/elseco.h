// ElseColumn: a column's value, or another column's where it is null. Its
// fields, load-time answers and common sub-columns; its run-time is in
// runtime/elseco.
#pragma once

#include "objects/cndcolum.h"

class ElseColumn : public Column, public Shareable {
 public:
  ElseColumn(Re<Column> column, Re<Column> ifnull, std::string_view name)
      : Column(name), column(column), ifnull(ifnull) {}

  Re<Holder> TypeOf() override { return column->TypeOf(); }
  // The column can be null only when the fallback can be, because a null value of the primary
  // column is replaced by the fallback's value.
  bool NotNull() override { return ifnull->NotNull(); }
  bool Static() override { return column->Static() && ifnull->Static(); }
  const Column_Vector& Common() override { return Shareable::common; }
  // Both columns feed the accessible set, the primary column before the fallback.
  void DirectlyAccessible2(Column_Set& set) override {
    column->DirectlyAccessible(set);
    ifnull->DirectlyAccessible(set);
  }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    column->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  // This counts as almost static as soon as either side is static, for example a variable column
  // with a constant fallback.
  bool AlmostStatic() override { return column->Static() || ifnull->Static(); }
  Re<Holder> HolderOf() override { return column->HolderOf(); }
  // The fallback and the primary column are handed to Shareable_Largest, while Common answers from
  // Shareable's common list.
  Shareable_Columns Init() override { return Shareable_Largest({ifnull.Get()}, *column); }
  // Without a context, Run takes the contextual path with a default Object_Context.
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Column> column;
  Re<Column> ifnull;
};
