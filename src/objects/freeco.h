// FreeColumn: a column whose values the application sets, with a default
// column for records without one. Its field and load-time answers; its
// run-time comes with the column kinds.
#pragma once

#include "objects/column.h"

class FreeColumn : public Column {
 public:
  FreeColumn(Re<Column> deflt, std::string_view name) : Column(name), deflt(deflt) {}

  // Builds its changeable run-time directly.
  void Run() override;
  Re<Holder> TypeOf() override { return deflt->TypeOf(); }
  bool Changable() override { return true; }
  Re<Holder> HolderOf() override { return deflt->HolderOf(); }

  Re<Column> deflt;
};
