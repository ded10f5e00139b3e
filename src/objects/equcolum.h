// EqualColumn: the boolean column comparing two columns. Its fields,
// load-time answers and common sub-columns; its run-time is in
// runtime/equcolum.
#pragma once

#include "objects/cndcolum.h"

class EqualColumn : public Column, public Shareable {
 public:
  EqualColumn(Re<Holder> boolholder, Re<Column> left, Re<Column> right, std::string_view name)
      : Column(name), boolholder(boolholder), left(left), right(right) {}

  Re<Holder> TypeOf() override { return boolholder; }
  // The column always reports non-null, whatever the operands' nullability.
  bool NotNull() override { return true; }
  // Static needs both operands to be static.
  bool Static() override { return left->Static() && right->Static(); }
  const Column_Vector& Common() override { return Shareable::common; }
  EqualColumn* ToEqual() override { return this; }
  // Both operands feed the accessible set, left before right, and intersection visits them in the
  // same order.
  void DirectlyAccessible2(Column_Set& set) override {
    left->DirectlyAccessible(set);
    right->DirectlyAccessible(set);
  }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    left->IntersectAccessible(accessible, result);
    right->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  // Almost static needs only one static operand, so comparing a variable column with a constant
  // qualifies.
  bool AlmostStatic() override { return left->Static() || right->Static(); }
  // The column is keyed on the left operand's holder.
  Re<Holder> HolderOf() override { return left->HolderOf(); }
  // The right operand and the left one are handed to Shareable_Largest, and Common answers from
  // Shareable's common list.
  Shareable_Columns Init() override { return Shareable_Largest({right.Get()}, *left); }
  // Without a context, Run takes the contextual path with a default Object_Context.
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Holder> boolholder;
  Re<Column> left;
  Re<Column> right;
};
