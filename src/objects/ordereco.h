// OrderedColumn: what the search and seek columns share, which pick an
// element of a bag's group in the order of an order column: their fields and
// load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class OrderedColumn : public Column {
 public:
  OrderedColumn(Re<Bag> bag, Re<Column> order, bool ascending, Re<Column> position, Re<Column> group,
                Re<Holder> sortertype, std::string_view name)
      : Column(name),
        bag(bag),
        order(order),
        ascending(ascending),
        position(position),
        group(group),
        sortertype(sortertype) {}

  Re<Holder> TypeOf() override { return bag->Base(); }
  bool Static() override { return bag->Static() && order->Static() && position->Static(); }
  bool Unique() override { return HolderOf()->Global() || (bag->Unique() && group->Unique()); }
  bool AlmostStatic() override { return position->Static(); }
  Re<Holder> HolderOf() override { return group->HolderOf(); }

  Re<Bag> bag;
  Re<Column> order;
  bool ascending;
  Re<Column> position;
  Re<Column> group;
  Re<Holder> sortertype;
};
