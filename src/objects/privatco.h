// PrivateColumn: the descendant's own record behind a variant holder's
// record. Its fields and load-time answers; its run-time is in
// runtime/privatco.
#pragma once

#include "objects/column.h"

class PrivateColumn : public StaticColumn {
 public:
  PrivateColumn(Re<Holder> holder, Natural descendant, std::string_view name)
      : StaticColumn(name), holder(holder), descendant(descendant) {}

  Re<Holder> TypeOf() override { return holder->DescendantType(descendant); }
  Re<Holder> HolderOf() override { return holder; }
  bool Unique() override { return true; }
  bool Sorted() override { return true; }
  bool Reversible() override { return true; }
  void Run() override;

  Re<Holder> holder;
  Natural descendant;
};
