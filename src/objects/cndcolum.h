// ConditionalColumn: a column that chooses between two columns by a boolean
// one. Its fields, load-time answers and common sub-columns; its run-time is
// in runtime/cndcolum.
#pragma once

#include "objects/column.h"
#include "runtime/shareabl.h"

class ConditionalColumn : public Column, public Shareable {
 public:
  ConditionalColumn(Re<Column> condition, Re<Column> iftrue, Re<Column> iffalse, std::string_view name)
      : Column(name), condition(condition), iftrue(iftrue), iffalse(iffalse) {}

  Re<Holder> TypeOf() override { return iftrue->TypeOf(); }
  bool NotNull() override { return condition->NotNull() && iftrue->NotNull() && iffalse->NotNull(); }
  // Computed once and kept in isstatic.
  bool Static() override;
  const Column_Vector& Common() override { return Shareable::common; }
  ConditionalColumn* ToConditional() override { return this; }
  void DirectlyAccessible2(Column_Set& set) override;
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    condition->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  bool AlmostStatic() override { return condition->Static() || (iftrue->Static() && iffalse->Static()); }
  Re<Holder> HolderOf() override { return condition->HolderOf(); }
  // What the condition shares with either branch.
  Shareable_Columns Init() override;
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Column> condition;
  Re<Column> iftrue;
  Re<Column> iffalse;
  int isstatic = -1;
};

// The largest parts of searched that reach, or are, a column the others
// reach: the common sub-columns of the shareable kinds.
Shareable_Columns Shareable_Largest(std::initializer_list<Column*> reached, Column& searched);
