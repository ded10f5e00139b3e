// SearchColumn: the first element of a bag's group after a search value in
// the order of an order column. Its fields and load-time answers; its
// run-time comes with the column kinds.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class SearchColumn : public Column {
 public:
  SearchColumn(Re<Bag> bag, Re<Column> order, bool ascending, Re<Column> position, Re<Column> group,
               Re<Holder> sortertype, std::string_view name)
      : Column(name), bag(bag), order(order), ascending(ascending), position(position), group(group),
        sortertype(sortertype) {}

  Re<Holder> TypeOf() override { return bag->Base(); }
  bool Static() override { return bag->Static() && order->Static() && position->Static(); }
  bool Unique() override { return HolderOf()->Global() || (bag->Unique() && group->Unique()); }
  void DirectlyAccessible2(Column_Set& set) override { position->DirectlyAccessible(set); }
  void RunWithContext2(const Object_Context&) override { Runnable_NotBuilt("SearchColumn", *this); }
  bool AlmostStatic() override { return position->Static(); }
  Re<Holder> HolderOf() override { return group->HolderOf(); }
  void Run() override { Runnable_NotBuilt("SearchColumn", *this); }

  Re<Bag> bag;
  Re<Column> order;
  bool ascending;
  Re<Column> position;
  Re<Column> group;
  Re<Holder> sortertype;
};
