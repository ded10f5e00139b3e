// EqualBag: the elements of a source bag's group whose order value equals
// (or lies in the range of) the value an index column gives for the key.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class EqualBag : public Bag {
 public:
  // The checked form, for head orders and the loader's rewrites.
  EqualBag(Re<Bag> bag, Re<Column> order, Re<Column> index, Re<Column> group, std::string_view name);
  // Filled as given, with the pair holder of the sorted view.
  EqualBag(Re<Bag> bag, Re<Column> order, Re<Column> index, Re<Column> group, Re<Holder> sortertype,
           std::string_view name);

  Re<Holder> Base() override { return bag->Base(); }
  bool Unique() override { return HolderOf()->Global() || (bag->Unique() && group->Unique()); }
  bool SingleHead() override { return order->IsHead() && order->TypeOf() == index->TypeOf(); }
  EqualBag* ToEqual() override { return this; }
  bool Static() override { return bag->Static() && order->Static() && index->Static(); }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return group->HolderOf(); }
  void Run() override;

  Re<Bag> bag;
  Re<Column> order;
  Re<Column> index;
  Re<Column> group;
  Re<Holder> sortertype;
  bool ephemeral = false;

  // Takes a column that only this bag refers to; it is deleted with it.
  void Own(Column* column) { owned = column; }
  ~EqualBag() override { delete owned; }

 private:
  Column* owned = nullptr;
  void CheckEphemeral();
};

// The markers of the loader's range and intersection queries.
bool EqualBag_IsQueryMarker(std::string_view text);
