// NestColumn: the pair of a record and a column's value at it. Its fields
// and load-time answers; its run-time is in runtime/nestco.
#pragma once

#include "objects/column.h"

class NestColumn : public Column {
 public:
  NestColumn(Re<Column> column, Re<Holder> holder, std::string_view name)
      : Column(name), column(column), holder(holder) {}

  Re<Holder> TypeOf() override { return holder; }
  bool NotNull() override { return column->NotNull(); }
  bool Static() override { return column->Static(); }
  bool Unique() override { return true; }
  bool Sorted() override { return true; }
  bool Reversible() override { return true; }
  void DirectlyAccessible2(Column_Set& set) override { column->DirectlyAccessible(set); }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    column->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return column->HolderOf(); }
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Column> column;
  Re<Holder> holder;
};
