// SearchColumn: the first element of a bag's group after a search value in
// the order of an order column. Its fields and load-time answers; the
// run-time is in runtime/searchco.
#pragma once

#include "objects/ordereco.h"

class SearchColumn : public OrderedColumn {
 public:
  using OrderedColumn::OrderedColumn;

  void DirectlyAccessible2(Column_Set& set) override { position->DirectlyAccessible(set); }
  void RunWithContext2(const Object_Context& context) override;
  void Run() override { RunWithContext2(Object_Context()); }
};
