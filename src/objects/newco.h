// NewColumn: the record of a holder that a text column names. Its fields and
// load-time answers; its run-time is in runtime/newco.
#pragma once

#include "objects/column.h"

class NewColumn : public Column {
 public:
  NewColumn(Re<Holder> holder, Re<Column> column, std::string_view name)
      : Column(name), holder(holder), column(column) {}

  Re<Holder> TypeOf() override { return holder; }
  Re<Holder> HolderOf() override { return column->HolderOf(); }
  bool Static() override { return column->Static(); }
  bool AlmostStatic() override { return true; }
  bool Unique() override { return column->Unique(); }
  bool Sorted() override { return column->Sorted(); }
  bool Reversible() override { return column->Reversible(); }
  void DirectlyAccessible2(Column_Set& set) override { column->DirectlyAccessible(set); }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    column->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Holder> holder;
  Re<Column> column;
};
