// NullColumn: the column without a value for any record. The loader also
// makes one in place of a built-in column whose shape it cannot bind.
#pragma once

#include "objects/column.h"

class NullColumn : public StaticColumn {
 public:
  NullColumn(Re<Holder> holder, Re<Holder> type, std::string_view name)
      : StaticColumn(name), holder(holder), type(type) {}

  Re<Holder> HolderOf() override { return holder; }
  Re<Holder> TypeOf() override { return type; }
  bool Unique() override { return true; }
  bool Sorted() override { return true; }
  bool Reversible() override { return true; }
  bool IsNull() override { return true; }
  void Run() override;

  Re<Holder> holder;  // the records the column is defined on
  Re<Holder> type;    // the holder of the (absent) values
};
