// EnumeratedColumn: the value of the listed column a selector column picks.
// Its fields and load-time answers; its run-time comes with the column kinds.
#pragma once

#include <vector>

#include "objects/column.h"

class EnumeratedColumn : public Column {
 public:
  using Columns = std::vector<Re<Column>, MakeAllocator<Re<Column>, FastMemory<100>::Check<26>>>;

  EnumeratedColumn(Re<Column> ref, const Columns& columns, std::string_view name)
      : Column(name), ref(ref), columns(columns) {}

  // The first listed column's; a list without columns has no value type.
  Re<Holder> TypeOf() override;
  Re<Holder> HolderOf() override { return ref->HolderOf(); }
  bool Static() override {
    for (const Re<Column>& c : columns)
      if (!c->Static()) return false;
    return true;
  }
  void DirectlyAccessible2(Column_Set& set) override {
    ref->DirectlyAccessible(set);
    for (const Re<Column>& c : columns) c->DirectlyAccessible(set);
  }
  void RunWithContext2(const Object_Context&) override { Runnable_NotBuilt("EnumeratedColumn", *this); }
  void Run() override { Runnable_NotBuilt("EnumeratedColumn", *this); }

  Re<Column> ref;
  Columns columns;
};
