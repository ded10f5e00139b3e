// EqualColumn: the boolean column comparing two columns. Here only its
// fields and shape answers; its typing and run-time come with the column
// kinds.
#pragma once

#include "objects/column.h"

class EqualColumn : public Column {
 public:
  EqualColumn(Re<Holder> boolholder, Re<Column> left, Re<Column> right, std::string_view name)
      : Column(name), boolholder(boolholder), left(left), right(right) {}

  Re<Holder> HolderOf() override { return left->HolderOf(); }
  Re<Holder> TypeOf() override { return boolholder; }
  EqualColumn* ToEqual() override { return this; }
  void Run() override { Runnable_NotBuilt("EqualColumn", *this); }

  Re<Holder> boolholder;
  Re<Column> left;
  Re<Column> right;
};
