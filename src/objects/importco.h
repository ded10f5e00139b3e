// ImportedColumn: a column whose values belong to a server tier, with a
// local default column. Its fields and load-time answers; its run-time comes
// with the imported data (runtime/importco).
#pragma once

#include "objects/column.h"

class ImportedColumn : public Column {
 public:
  ImportedColumn(Re<Column> deflt, bool changable, std::string_view origin, Natural o, std::string_view name)
      : Column(name), deflt(deflt), changable(changable), origin(origin), o(o) {}

  // Builds the read-only or the changeable run-time.
  void Run() override;
  Re<Holder> TypeOf() override { return deflt->TypeOf(); }
  bool Changable() override { return changable; }
  bool IsImported() override { return true; }
  Re<Holder> HolderOf() override { return deflt->HolderOf(); }

  Re<Column> deflt;
  bool changable;
  StdString origin;
  Natural o;
};
