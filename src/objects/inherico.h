// InheritColumn: the record of a variant holder that a descendant's record
// stands for. Its fields and load-time answers; its run-time is in
// runtime/inherico.
#pragma once

#include "objects/column.h"

class InheritColumn : public StaticColumn {
 public:
  InheritColumn(Re<Holder> ancestor, Re<Holder> type, Natural descendant, std::string_view name)
      : StaticColumn(name), ancestor(ancestor), type(type), descendant(descendant) {}

  Re<Holder> TypeOf() override { return ancestor; }
  Re<Holder> HolderOf() override { return type; }
  bool NotNull() override { return true; }
  bool Unique() override { return true; }
  bool Sorted() override { return true; }
  bool Reversible() override { return true; }
  void Run() override;

  Re<Holder> ancestor;
  Re<Holder> type;
  Natural descendant;
};
