// DereferenceColumn: a column evaluated on the record another column refers
// to (column at row's value).
#pragma once

#include "objects/column.h"

class DereferenceColumn : public Column {
 public:
  // Checks that row's values are records of column's holder.
  DereferenceColumn(Re<Column> row, Re<Column> column, std::string_view name);

  Re<Holder> TypeOf() override { return column->TypeOf(); }
  Re<Holder> HolderOf() override { return row->HolderOf(); }
  bool NotNull() override { return row->NotNull() && column->NotNull(); }
  bool Static() override { return row->Static() && column->Static(); }
  // Either part being static is enough here, while Static needs both.
  bool AlmostStatic() override { return row->Static() || column->Static(); }
  // On the global holder these orderings hold outright; otherwise both row and column must have
  // them.
  bool Unique() override { return HolderOf()->Global() || (row->Unique() && column->Unique()); }
  bool Sorted() override { return HolderOf()->Global() || (row->Sorted() && column->Sorted()); }
  bool Reversible() override { return HolderOf()->Global() || (row->Reversible() && column->Reversible()); }
  DereferenceColumn* ToDereference() override { return this; }
  // Only row is walked for accessibility; column is not entered here.
  void DirectlyAccessible2(Column_Set& set) override { row->DirectlyAccessible(set); }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    row->IntersectAccessible(accessible, result);
  }
  // A plain run is a run with an empty context.
  void Run() override { RunWithContext2(Object_Context()); }
  void RunWithContext2(const Object_Context& context) override;

  Re<Column> row;
  Re<Column> column;
};
