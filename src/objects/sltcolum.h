// SelectColumn: the pair (head(x), tail(x)) as a record of an indexed
// holder. Owns the common sub-columns of its head that its tail also uses.
#pragma once

#include "objects/cndcolum.h"

class SelectColumn : public Column, public Shareable {
 public:
  // Checks that index is a pair holder of the two columns' value holders and
  // that both columns are defined on the same holder.
  SelectColumn(Re<Holder> index, Re<Column> head, Re<Column> tail, std::string_view name);

  Re<Holder> TypeOf() override { return index; }
  bool NotNull() override { return head->NotNull() && tail->NotNull(); }
  bool Static() override { return head->Static() && tail->Static(); }
  bool Unique() override { return HolderOf()->Global() || head->Unique() || tail->Unique(); }
  bool Sorted() override { return HolderOf()->Global() || (head->Sorted() && tail->Sorted()); }
  bool Reversible() override { return HolderOf()->Global() || head->Reversible() || tail->Reversible(); }
  const Column_Vector& Common() override { return common; }
  SelectColumn* ToSelect() override { return this; }
  void DirectlyAccessible2(Column_Set& set) override {
    head->DirectlyAccessible(set);
    tail->DirectlyAccessible(set);
  }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    head->IntersectAccessible(accessible, result);
    tail->IntersectAccessible(accessible, result);
  }
  void Run() override { RunWithContext2(Object_Context()); }
  void RunWithContext2(const Object_Context& context) override;
  bool AlmostStatic() override { return head->Static() || tail->Static(); }
  Re<Holder> HolderOf() override { return head->HolderOf(); }
  // What the tail reaches of the head's sub-expressions.
  Shareable_Columns Init() override { return Shareable_Largest({tail.Get()}, *head); }

  Re<Holder> index;
  Re<Column> head;
  Re<Column> tail;
};
