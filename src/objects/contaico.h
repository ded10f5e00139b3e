// ContainsColumn: whether a bag's group holds a column's value. Its fields
// and load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class ContainsColumn : public Column {
 public:
  // ref may be empty: the group is then the record itself.
  ContainsColumn(Re<Holder> boolholder, Re<Bag> bag, Re<Column> column, Re<Column> ref, std::string_view name)
      : Column(name), boolholder(boolholder), bag(bag), column(column), ref(ref) {}

  Re<Holder> TypeOf() override { return boolholder; }
  bool NotNull() override { return true; }
  bool Static() override { return bag->Static() && column->Static(); }
  void DirectlyAccessible2(Column_Set& set) override { column->DirectlyAccessible(set); }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    column->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  bool AlmostStatic() override { return bag->Static(); }
  Re<Holder> HolderOf() override { return column->HolderOf(); }
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Holder> boolholder;
  Re<Bag> bag;
  Re<Column> column;
  Re<Column> ref;
};
