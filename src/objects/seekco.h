// SeekColumn: the element at a position of a bag's group in the order of an
// order column.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class SeekColumn : public Column {
 public:
  // Warns when the group column looks like a position that was not optimised.
  SeekColumn(Re<Bag> bag, Re<Column> order, bool ascending, Re<Column> position, Re<Column> group,
             Re<Holder> sortertype, std::string_view name);

  Re<Holder> TypeOf() override { return bag->Base(); }
  bool Static() override { return bag->Static() && order->Static() && position->Static(); }
  bool Unique() override { return HolderOf()->Global() || (bag->Unique() && group->Unique()); }
  bool AlmostStatic() override { return position->Static(); }
  Re<Holder> HolderOf() override { return group->HolderOf(); }
  void Run() override { Runnable_NotBuilt("SeekColumn", *this); }

  Re<Bag> bag;
  Re<Column> order;
  bool ascending;
  Re<Column> position;
  Re<Column> group;
  Re<Holder> sortertype;
};
