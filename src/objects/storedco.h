// StoredColumn: a column whose values are kept rather than recomputed. Its
// field and load-time answers.
#pragma once

#include "objects/column.h"

class StoredColumn : public Column {
 public:
  StoredColumn(Re<Column> column, std::string_view name) : Column(name), column(column) {}

  void Run() override;
  Re<Holder> TypeOf() override { return column->TypeOf(); }
  bool NotNull() override { return column->NotNull(); }
  bool Static() override { return column->Static(); }
  Re<Holder> HolderOf() override { return column->HolderOf(); }

  Re<Column> column;
};
