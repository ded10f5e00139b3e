// EnumeratedColumn: the value of the listed column a selector column picks.
// Its fields and load-time answers; its run-time is in runtime/enucolum.
#pragma once

#include <vector>

#include "objects/column.h"

class EnumeratedColumn : public Column {
 public:
  using Columns = std::vector<Re<Column>, MakeAllocator<Re<Column>, FastMemory<100>::Check<26>>>;

  // Refuses an empty list: nothing could give the column's value type.
  EnumeratedColumn(Re<Column> ref, const Columns& columns, std::string_view name);

  // The first listed column's.
  Re<Holder> TypeOf() override { return columns[0]->TypeOf(); }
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
  void RunWithContext2(const Object_Context& context) override;
  void Run() override { RunWithContext2(Object_Context()); }

  Re<Column> ref;
  Columns columns;
};
