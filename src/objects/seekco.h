// SeekColumn: the element at a position of a bag's group in the order of an
// order column.
#pragma once

#include "objects/ordereco.h"

class SeekColumn : public OrderedColumn {
 public:
  // Warns when the group column looks like a position that was not optimised.
  SeekColumn(Re<Bag> bag, Re<Column> order, bool ascending, Re<Column> position, Re<Column> group,
             Re<Holder> sortertype, std::string_view name);

  void Run() override;
};
